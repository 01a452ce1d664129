// The sender's port and configuration file settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "command_line.h"
#include "orvcommon.h"
#include "sender_config.h"
#include "sender_port.h"

namespace
{
// An option of 0, also written -0, counts as not given and falls through to the configuration,
// then to 10051. Any other option decides alone: 1023 fails although the configuration holds a
// usable 20051. A port from the configuration has to pass the same range check.
TEST(ChooseSenderPort, TakesOptionThenConfigurationThenDefault)
{
	const struct
	{
		std::optional<std::string> option;
		unsigned short config_port;
		int result;
		unsigned short port;
		// A number out of range is shown without its leading zeros, 00070000 as 70000, and however
		// long it is. Text that is no number is shown in quotes as it was typed. Leading blanks
		// and a plus sign are accepted, a trailing blank is not.
		const char* error;
	} cases[] = {
		{std::nullopt, 0, SUCCEED, 10051, ""},
		{std::nullopt, 20051, SUCCEED, 20051, ""},
		{"10052", 20051, SUCCEED, 10052, ""},
		{"0", 20051, SUCCEED, 20051, ""},
		{"0", 0, SUCCEED, 10051, ""},
		{"-0", 0, SUCCEED, 10051, ""},
		{"1024", 0, SUCCEED, 1024, ""},
		{"65535", 0, SUCCEED, 65535, ""},
		{" \t+00065535", 0, SUCCEED, 65535, ""},
		{"80", 0, FAIL, 0, "Incorrect port number [80]. Allowed [1024:65535]"},
		{"1023", 20051, FAIL, 0, "Incorrect port number [1023]. Allowed [1024:65535]"},
		{"1", 0, FAIL, 0, "Incorrect port number [1]. Allowed [1024:65535]"},
		{"65536", 0, FAIL, 0, "Incorrect port number [65536]. Allowed [1024:65535]"},
		{"70000", 0, FAIL, 0, "Incorrect port number [70000]. Allowed [1024:65535]"},
		{"00070000", 0, FAIL, 0, "Incorrect port number [70000]. Allowed [1024:65535]"},
		{"-80", 0, FAIL, 0, "Incorrect port number [-80]. Allowed [1024:65535]"},
		{"-70000", 0, FAIL, 0, "Incorrect port number [-70000]. Allowed [1024:65535]"},
		{"99999999999999999999999", 0, FAIL, 0,
				"Incorrect port number [99999999999999999999999]. Allowed [1024:65535]"},
		{std::nullopt, 80, FAIL, 0, "Incorrect port number [80]. Allowed [1024:65535]"},
		{"abc", 0, FAIL, 0, "Incorrect port number \"abc\": not a number"},
		{"", 0, FAIL, 0, "Incorrect port number \"\": not a number"},
		{"  ", 0, FAIL, 0, "Incorrect port number \"  \": not a number"},
		{"10051x", 0, FAIL, 0, "Incorrect port number \"10051x\": not a number"},
		{"10051 ", 0, FAIL, 0, "Incorrect port number \"10051 \": not a number"},
		{"+", 0, FAIL, 0, "Incorrect port number \"+\": not a number"},
		{"0x2000", 0, FAIL, 0, "Incorrect port number \"0x2000\": not a number"},
	};

	for (const auto& c : cases)
	{
		// Starts at 0, which is also what the failing cases expect to find afterwards.
		unsigned short port = 0;
		std::string error;

		EXPECT_EQ(c.result, choose_sender_port(c.option, c.config_port, port, error)) << c.option.value_or("none");
		EXPECT_EQ(c.port, port) << c.option.value_or("none");
		EXPECT_EQ(c.error, error);
	}
}

TEST(ApplySenderConfig, FillsOnlyWhatTheCommandLineLeftEmpty)
{
	sender_config_values values;

	values.source_ip = "10.0.0.1";
	// The first entry supplies both server and port; srv2 is not used.
	values.server_active = "srv1:20051,srv2";
	values.hostname = "cfghost";
	values.tls.connect = "psk";
	values.tls.psk_identity = "cfg identity";
	values.tls.psk_file = "cfg.psk";

	sender_settings settings;

	ASSERT_EQ(SUCCEED, apply_sender_config(values, settings));
	EXPECT_EQ("srv1", settings.server);
	EXPECT_EQ(20051, settings.config_port);
	EXPECT_EQ("cfghost", settings.host);
	EXPECT_EQ("10.0.0.1", settings.source_ip);
	EXPECT_EQ("psk", settings.tls.connect);
	EXPECT_EQ("cfg identity", settings.tls.psk_identity);
	EXPECT_EQ("cfg.psk", settings.tls.psk_file);
	// A parameter missing from the file stays without a value instead of becoming an empty text.
	EXPECT_FALSE(settings.tls.cert_file.has_value());

	// Has some settings filled in, as if from the command line; these have to survive the same
	// configuration values.
	sender_settings given;

	given.server = "other";
	given.host = "own";
	given.source_ip = "10.0.0.2";
	given.tls.connect = "unencrypted";

	ASSERT_EQ(SUCCEED, apply_sender_config(values, given));
	EXPECT_EQ("other", given.server);
	EXPECT_EQ(0, given.config_port);  // -z replaces the entry, its port too
	EXPECT_EQ("own", given.host);
	EXPECT_EQ("10.0.0.2", given.source_ip);
	EXPECT_EQ("unencrypted", given.tls.connect);
}

TEST(ApplySenderConfig, RefusesAFirstEntryThatIsNoAddress)
{
	sender_config_values values;
	sender_settings settings;

	// The list is split at the comma first, so the address without its closing bracket is reported
	// alone, without srv2.
	values.server_active = "[::1,srv2";

	testing::internal::CaptureStderr();
	EXPECT_EQ(FAIL, apply_sender_config(values, settings));
	EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
			"error parsing \"ServerActive\" option: address \"[::1\" is invalid\n"));

	// An empty list names no server; a bad second entry is never looked at.
	for (const char* list : {"", "srv,[::1"})
	{
		// New settings for each list, so that a server taken from one cannot stand in for the
		// other.
		sender_settings s;

		values.server_active = list;
		EXPECT_EQ(SUCCEED, apply_sender_config(values, s)) << list;
		EXPECT_EQ('\0' == *list ? "" : "srv", s.server);
	}
}

TEST(ReadSenderConfig, IgnoresParametersItDoesNotKnow)
{
	const std::filesystem::path path = std::filesystem::temp_directory_path() /
			("orv_sender_config_" + std::to_string(orv_clock_now().ns) + ".conf");
	{
		// The stream is closed at the end of this block, so the text is in the file before it is
		// read.
		std::ofstream out(path);
		// Server and StartAgents are skipped without failing the read. Blanks around the equals
		// sign and the comma are dropped, and a value runs on past a second equals sign, as in
		// CN=issuer.
		out << "Server=127.0.0.1\nStartAgents=3\nServerActive = 127.0.0.1:20051 , x\nHostname=cfghost\n"
				"TLSConnect=cert\nTLSServerCertIssuer=CN=issuer\nTLSServerCertSubject=CN=subject\nTLSAccept=psk\n";
	}

	sender_settings settings;

	settings.config_file = path.string();
	// Set before the read, so the CN=subject of the file must not replace it.
	settings.tls.server_cert_subject = "CN=own";

	EXPECT_EQ(SUCCEED, read_sender_config(settings));
	// Reached even if the read failed, since the check above does not end the test; the file is
	// not left behind.
	std::filesystem::remove(path);

	EXPECT_EQ("127.0.0.1", settings.server);
	EXPECT_EQ(20051, settings.config_port);
	EXPECT_EQ("cfghost", settings.host);
	EXPECT_EQ("cert", settings.tls.connect);
	EXPECT_EQ("CN=issuer", settings.tls.server_cert_issuer);
	EXPECT_EQ("CN=own", settings.tls.server_cert_subject);
	// The sender accepts no connections: TLSAccept is not one of its settings.
	EXPECT_FALSE(settings.tls.accept.has_value());
}
}  // namespace
