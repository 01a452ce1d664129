// Loading the per-thread state: the PSK file rules with their messages, the
// PSK identity limit, the key and certificate file errors, and the cipher-suite
// lists that come with the loaded credentials.
#include <gtest/gtest.h>

#include <mbedtls/ssl.h>
#include <mbedtls/ssl_ciphersuites.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "orvcrypto.h"
#include "testutil/check_config.h"
#include "orvsys.h"
#include "testutil/test_pki.h"

namespace
{

namespace fs = std::filesystem;

// Gives each test an empty folder and a thread without TLS state. The release is needed because
// orv_tls_init_thread keeps what the thread has already loaded, so credentials of an earlier test
// would hide the files of the next.
class tls_state_test : public testing::Test
{
protected:
	void SetUp() override
	{
		dir_ = fs::temp_directory_path() /
				("orv_tls_test_" + std::to_string(orv_process_id()) + "_" +
						testing::UnitTest::GetInstance()->current_test_info()->name());
		fs::remove_all(dir_);
		// For a parameterised test the name holds a slash, as in follows_the_file_rules/digits_31,
		// so the path can have two new levels, which a single create_directory could not make.
		fs::create_directories(dir_);
		orv_tls_release();
	}

	void TearDown() override
	{
		orv_tls_release();
		fs::remove_all(dir_);
	}

	// The temporary stream closes at the end of its statement, so the content is written out
	// before the path is returned. Binary mode keeps "\r\n" and "\n" as the exact bytes of the
	// table rows.
	std::string write_file(const std::string& name, const std::string& content)
	{
		std::string path = (dir_ / name).string();
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

	// Configures a get program that connects with PSK from this file and
	// loads the thread state.
	int load_psk(const std::string& path, const std::string& id, std::string& error)
	{
		orv_tls_settings settings;

		settings.connect = "psk";
		settings.psk_file = path;
		settings.psk_identity = id;
		expect_config_accepted(settings, {ORV_PROGRAM_GET, false, false});

		// The PSK file is opened only here: the settings check above accepts a path that does not
		// exist, which missing_psk_file_cannot_be_opened relies on.
		return orv_tls_init_thread(error);
	}

	fs::path dir_;
};

struct psk_case
{
	const char* name;
	std::string content;
	const char* message;  // "%s" stands for the path; nullptr: loads
	// Key length after decoding, half the number of hex digits; not looked at when a message is
	// expected.
	size_t bytes;
};

// Exactly the minimum length, with letters in both cases. It must stay above psk_cases, whose rows
// are built from it at start-up in order of definition.
const std::string digits32 = "0123456789abcdefABCDEF0123456789";

class tls_psk_file : public tls_state_test, public testing::WithParamInterface<psk_case>
{
};

TEST_P(tls_psk_file, follows_the_file_rules)
{
	const psk_case& c = GetParam();
	std::string path = write_file("key.psk", c.content), error;

	int ret = load_psk(path, "id", error);

	if (nullptr == c.message)
	{
		ASSERT_EQ(SUCCEED, ret) << error;
		orv_tls_thread_info info = orv_tls_thread_state_info();
		EXPECT_TRUE(info.psk);
		EXPECT_EQ(c.bytes, info.psk_length);
		EXPECT_FALSE(info.psk_suites.empty());
		EXPECT_TRUE(info.cert_suites.empty());
	}
	else
	{
		char expected[1024];
		// The message itself is the format string, so a row must hold one %s and no other
		// conversion.
		std::snprintf(expected, sizeof(expected), c.message, path.c_str());
		EXPECT_EQ(FAIL, ret);
		EXPECT_EQ(expected, error);
		EXPECT_FALSE(orv_tls_thread_state_info().initialised);
	}
}

// The rows sit on both sides of each limit: 31 and 32 digits at the minimum, 64 and 66 at the
// library's maximum, 512 and 513 at the file's own. 33 digits fail because a byte needs two.
// not_hex has 32 characters and space_inside 16 + 1 + 17 = 34, both of acceptable length, so only
// the foreign character can cause the refusal. Text after the first line end is ignored.
const psk_case psk_cases[] = {
	{"digits_31", digits32.substr(0, 31), "PSK in file \"%s\" is too short. Minimum is 32 hex-digits", 0},
	{"digits_32", digits32, nullptr, 16},
	{"digits_32_crlf_and_more", digits32 + "\r\nsecond line", nullptr, 16},
	{"digits_33_odd", digits32 + "a", "invalid PSK in file \"%s\"", 0},
	{"digits_64", digits32 + digits32 + "\n", nullptr, 32},
	// Past what the TLS library takes on a connection: refused at load time.
	{"digits_66", digits32 + digits32 + "ab", "PSK in file \"%s\" is too long for the TLS library. Maximum is 64"
			" hex-digits", 0},
	{"digits_512", std::string(512, 'a'), "PSK in file \"%s\" is too long for the TLS library. Maximum is 64"
			" hex-digits", 0},
	{"digits_513", std::string(513, 'a'), "PSK in file \"%s\" is too long. Maximum is 512 hex-digits", 0},
	{"long_line", std::string(2000, 'a') + "\n", "PSK in file \"%s\" is too long. Maximum is 512 hex-digits", 0},
	{"not_hex", digits32.substr(0, 30) + "g0", "invalid PSK in file \"%s\"", 0},
	{"space_inside", digits32.substr(0, 16) + " " + digits32.substr(0, 17), "invalid PSK in file \"%s\"", 0},
	{"empty_first_line", "\n" + digits32, "file \"%s\" is empty", 0},
	{"no_data", "", "cannot read from file \"%s\" or file empty", 0},
};

INSTANTIATE_TEST_SUITE_P(cases, tls_psk_file, testing::ValuesIn(psk_cases),
		[](const testing::TestParamInfo<psk_case>& info) { return std::string(info.param.name); });

TEST_F(tls_state_test, missing_psk_file_cannot_be_opened)
{
	std::string path = (dir_ / "missing.psk").string(), error;

	EXPECT_EQ(FAIL, load_psk(path, "id", error));
	// Only the start is compared, because the reason that follows it depends on the system.
	EXPECT_EQ(0u, error.find("cannot open file \"" + path + "\": ")) << error;
}

TEST_F(tls_state_test, identity_length_is_limited_to_512_bytes)
{
	std::string path = write_file("key.psk", digits32), error;

	EXPECT_EQ(SUCCEED, load_psk(path, std::string(512, 'i'), error)) << error;
	EXPECT_EQ(std::string(512, 'i'), orv_tls_thread_state_info().psk_identity);
	// Without this release the second load would keep the state already in the thread and not look
	// at the 513-byte identity.
	orv_tls_release();

	EXPECT_EQ(FAIL, load_psk(path, std::string(513, 'i'), error));
	EXPECT_EQ("PSK identity length 513 exceeds the maximum length of 512 bytes.", error);
}

TEST_F(tls_state_test, unparsable_files_give_the_library_reason)
{
	const test_pki& pki = test_pki_files();
	std::string garbage = write_file("garbage.pem", "not a certificate\n");
	std::string missing = (dir_ / "missing.pem").string();

	struct file_case
	{
		std::optional<std::string> orv_tls_settings::*field;
		std::string path;
		std::string prefix;
	};

	const file_case cases[] = {
		{&orv_tls_settings::ca_file, garbage, "cannot parse CA certificate(s) in file \"" + garbage + "\": "},
		{&orv_tls_settings::crl_file, missing, "cannot parse CRL file \"" + missing + "\": "},
		{&orv_tls_settings::cert_file, missing, "cannot parse certificate(s) in file \"" + missing + "\": "},
		{&orv_tls_settings::key_file, garbage, "cannot parse the private key in file \"" + garbage + "\": "},
	};

	for (const file_case& c : cases)
	{
		orv_tls_settings settings;

		settings.ca_file = pki.ca_cert;
		settings.cert_file = pki.server_cert;
		settings.key_file = pki.server_key;
		// Replaces one path in an otherwise valid set, so that this file alone can cause the
		// failure. The set must be complete, since the settings check refuses a CA or CRL file
		// without a certificate.
		settings.*(c.field) = c.path;
		expect_config_accepted(settings, {ORV_PROGRAM_AGENT, false, false});

		std::string error;

		orv_tls_release();
		EXPECT_EQ(FAIL, orv_tls_init_thread(error));
		EXPECT_EQ(0u, error.find(c.prefix)) << error;
		// The library's own text follows.
		EXPECT_LT(c.prefix.size() + 5, error.size()) << error;
		EXPECT_FALSE(orv_tls_thread_state_info().initialised);
	}
}

TEST_F(tls_state_test, certificates_bring_their_suite_lists)
{
	const test_pki& pki = test_pki_files();
	std::string psk_path = write_file("key.psk", digits32), error;
	orv_tls_settings settings;

	settings.accept = "cert,psk";
	settings.ca_file = pki.ca_cert;
	settings.cert_file = pki.server_cert;
	settings.key_file = pki.server_key;
	settings.psk_file = psk_path;
	settings.psk_identity = "id";
	expect_config_accepted(settings, {ORV_PROGRAM_AGENT, false, true});

	ASSERT_EQ(SUCCEED, orv_tls_init_thread(error)) << error;

	orv_tls_thread_info info = orv_tls_thread_state_info();

	EXPECT_TRUE(info.ca && info.cert && info.key && info.psk && !info.crl);
	// Every list ends with 0; the combined list is both others in the
	// library's order.
	ASSERT_LT(1u, info.cert_suites.size());
	ASSERT_LT(1u, info.psk_suites.size());
	// Each list has its own closing 0 and the combined one needs a single 0: 3 certificate and 2
	// PSK suites would give 4 + 3 - 1 = 6 entries.
	EXPECT_EQ(info.cert_suites.size() + info.psk_suites.size() - 1, info.cert_psk_suites.size());

	for (int id : info.cert_suites)
	{
		if (0 == id)
			continue;

		const mbedtls_ssl_ciphersuite_t* suite = mbedtls_ssl_ciphersuite_from_id(id);
		// Both key exchanges rest on an RSA certificate, so a suite that needs a pre-shared key
		// would fail here.
		EXPECT_TRUE(MBEDTLS_KEY_EXCHANGE_RSA == suite->key_exchange ||
				MBEDTLS_KEY_EXCHANGE_ECDHE_RSA == suite->key_exchange) << suite->name;
		EXPECT_NE(info.cert_psk_suites.end(), std::find(info.cert_psk_suites.begin(), info.cert_psk_suites.end(), id));
	}

	// A second initialisation keeps what is loaded.
	ASSERT_EQ(SUCCEED, orv_tls_init_thread(error));
	EXPECT_EQ(info.cert_psk_suites, orv_tls_thread_state_info().cert_psk_suites);
}

TEST(tls_ciphersuites, psk_list_holds_only_tls12_aes128_psk_suites)
{
	// This test has no fixture, so it clears the thread's state itself and removes its file by
	// hand.
	orv_tls_release();

	std::string dir = testing::TempDir(), error;
	std::string path = dir + "/orv_tls_suites_" + std::to_string(orv_process_id()) + ".psk";
	std::ofstream(path) << digits32;

	orv_tls_settings settings;
	settings.connect = "psk";
	settings.psk_file = path;
	settings.psk_identity = "id";
	expect_config_accepted(settings, {ORV_PROGRAM_GET, false, false});
	ASSERT_EQ(SUCCEED, orv_tls_init_thread(error)) << error;

	// Held in a vector of its own before the release, so that the list outlives the thread state.
	std::vector<int> suites = orv_tls_thread_state_info().psk_suites;
	orv_tls_release();
	std::remove(path.c_str());

	ASSERT_FALSE(suites.empty());
	EXPECT_EQ(0, suites.back());

	std::vector<std::string> names;

	for (int id : suites)
	{
		if (0 == id)
			continue;

		const mbedtls_ssl_ciphersuite_t* info = mbedtls_ssl_ciphersuite_from_id(id);
		ASSERT_NE(nullptr, info);
		names.push_back(info->name);
		EXPECT_TRUE(MBEDTLS_CIPHER_AES_128_CBC == info->cipher || MBEDTLS_CIPHER_AES_128_GCM == info->cipher)
				<< info->name;
		EXPECT_TRUE(MBEDTLS_KEY_EXCHANGE_PSK == info->key_exchange ||
				MBEDTLS_KEY_EXCHANGE_ECDHE_PSK == info->key_exchange) << info->name;
		EXPECT_EQ(0, info->flags & MBEDTLS_CIPHERSUITE_WEAK) << info->name;
	}

	// The loop above only limits what may appear; these three must be present, so an overly narrow
	// list cannot pass.
	for (const char* expected : {"TLS-ECDHE-PSK-WITH-AES-128-CBC-SHA256", "TLS-PSK-WITH-AES-128-GCM-SHA256",
			"TLS-PSK-WITH-AES-128-CBC-SHA256"})
	{
		EXPECT_NE(names.end(), std::find(names.begin(), names.end(), expected)) << expected;
	}
}

}  // namespace
