// Distinguished names as text (escapes, order, numeric OIDs, refused bytes,
// the output limit) and the comparison of the peer's issuer and subject with
// the required ones.
#include <gtest/gtest.h>

#include <mbedtls/asn1.h>
#include <mbedtls/oid.h>
#include <mbedtls/x509_crt.h>

#include <string>
#include <vector>

#include "orvcrypto.h"
#include "testutil/test_pki.h"

namespace
{

// A name built component by component, in the certificate's order.
class dn_builder
{
public:
	// Stores the bytes only. Pointers are not taken here, because a later add may move the strings
	// when the vector grows.
	dn_builder& add(std::string oid, std::string value)
	{
		parts_.push_back({std::move(oid), std::move(value)});
		return *this;
	}

	// Links the components (valid while the builder lives).
	const mbedtls_asn1_named_data* get()
	{
		// Starts again from zeroed nodes at their final size, so the addresses taken in the loop
		// stay valid. A later add can invalidate a list returned earlier; call get() again after
		// it.
		nodes_.assign(parts_.size(), mbedtls_asn1_named_data{});

		for (size_t i = 0; i < parts_.size(); i++)
		{
			mbedtls_asn1_named_data& n = nodes_[i];

			// An empty oid leaves the node's OID zeroed, which is how the no_oid_skipped case
			// makes a component without a type.
			if (!parts_[i].oid.empty())
			{
				n.oid.tag = MBEDTLS_ASN1_OID;
				n.oid.len = parts_[i].oid.size();
				n.oid.p = reinterpret_cast<unsigned char*>(parts_[i].oid.data());
			}

			n.val.tag = MBEDTLS_ASN1_UTF8_STRING;
			// The length is carried separately, so a value with a null byte inside, such as the
			// three bytes of the null_byte case, arrives whole.
			n.val.len = parts_[i].value.size();
			n.val.p = reinterpret_cast<unsigned char*>(parts_[i].value.data());
			n.next = i + 1 < parts_.size() ? &nodes_[i + 1] : nullptr;
		}

		// A name without components is passed on as a null pointer, and the empty_name case
		// expects "" for it.
		return nodes_.empty() ? nullptr : nodes_.data();
	}

private:
	struct part
	{
		std::string oid, value;
	};

	std::vector<part> parts_;
	std::vector<mbedtls_asn1_named_data> nodes_;
};

// The library's macros are string literals of encoded OID bytes without a null byte, so plain
// construction keeps them whole. They must stay above the case tables, which copy them: within a
// file such objects are initialised in order of definition.
const std::string cn = MBEDTLS_OID_AT_CN, o = MBEDTLS_OID_AT_ORGANIZATION, ou = MBEDTLS_OID_AT_ORG_UNIT,
		dc = MBEDTLS_OID_DOMAIN_COMPONENT;
// 1.2.3.4: no short name.
const std::string unnamed_oid = std::string("\x2A\x03\x04", 3);

struct dn_case
{
	const char* name;
	// Pairs of OID and value in the certificate's order; the expected text lists them from last to
	// first.
	std::vector<std::pair<std::string, std::string>> components;
	const char* text;   // expected text, or nullptr on failure
	const char* error;  // expected error on failure
};

class tls_dn_text : public testing::TestWithParam<dn_case>
{
};

TEST_P(tls_dn_text, renders_or_refuses)
{
	const dn_case& c = GetParam();
	dn_builder dn;

	for (const auto& [oid, value] : c.components)
		dn.add(oid, value);

	// One byte more than the longest text, for the terminating null.
	char buffer[ORV_TLS_DN_TEXT_MAX + 1];
	std::string error;
	int ret = orv_tls_dn_to_text(dn.get(), buffer, sizeof(buffer), error);

	if (nullptr != c.text)
	{
		// Ends the test on failure, so the buffer is not compared when no text was produced.
		ASSERT_EQ(SUCCEED, ret) << error;
		EXPECT_EQ(c.text, std::string(buffer));
	}
	else
	{
		EXPECT_EQ(FAIL, ret);
		EXPECT_EQ(c.error, error);
	}
}

// A "#" is escaped only at the start and a space only at either end; a single space is both first
// and last but gets one backslash. In cut_sequence the byte E2 announces three bytes and only two
// are left. Literals such as "\xC3" "A" are split because a hex escape would otherwise take in the
// following letter.
const dn_case dn_cases[] = {
	{"reverse_order", {{dc, "com"}, {dc, "example"}, {o, "Example"}, {cn, "agent"}}, "CN=agent,O=Example,DC=example,DC=com",
			nullptr},
	{"comma_escaped", {{o, "Example, Inc."}}, "O=Example\\, Inc.", nullptr},
	{"specials_escaped", {{cn, "a\"b+c;d<e>f\\g"}}, "CN=a\\\"b\\+c\\;d\\<e\\>f\\\\g", nullptr},
	{"hash_first_only", {{cn, "#a#"}}, "CN=\\#a#", nullptr},
	{"space_first_and_last", {{cn, " a b "}}, "CN=\\ a b\\ ", nullptr},
	{"single_space", {{cn, " "}}, "CN=\\ ", nullptr},
	{"utf8_kept", {{ou, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"}}, "OU=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80",
			nullptr},
	{"numeric_oid", {{unnamed_oid, "x"}, {cn, "y"}}, "CN=y,1.2.3.4=x", nullptr},
	{"no_oid_skipped", {{"", "ignored"}, {cn, "y"}}, "CN=y", nullptr},
	{"empty_name", {}, "", nullptr},
	{"null_byte", {{cn, std::string("a\0b", 3)}}, nullptr, "null byte in certificate, could be an attack"},
	{"control_byte", {{cn, "a\tb"}}, nullptr, "non-printable character in certificate"},
	{"delete_byte", {{cn, "a\x7F"}}, nullptr, "non-printable character in certificate"},
	{"lone_continuation", {{cn, "a\x80"}}, nullptr, "invalid UTF-8 character"},
	{"lead_byte_f8", {{cn, "\xF8\x88\x80\x80\x80"}}, nullptr, "invalid UTF-8 character"},
	// A lead byte whose sequence runs past the value, or whose following
	// bytes are not continuation bytes.
	{"cut_sequence", {{cn, "ab\xE2\x82"}}, nullptr, "invalid UTF-8 character"},
	{"cut_four_byte_sequence", {{cn, "\xF0\x9F"}}, nullptr, "invalid UTF-8 character"},
	{"bad_continuation", {{cn, "\xC3" "A"}}, nullptr, "invalid UTF-8 character"},
	{"bad_third_byte", {{cn, "\xE2\x82" "A"}}, nullptr, "invalid UTF-8 character"},
};

INSTANTIATE_TEST_SUITE_P(cases, tls_dn_text, testing::ValuesIn(dn_cases),
		[](const testing::TestParamInfo<dn_case>& info) { return std::string(info.param.name); });

TEST(tls_dn_text_limit, output_buffer_holds_4096_characters)
{
	char buffer[ORV_TLS_DN_TEXT_MAX + 1];
	std::string error;

	// "CN=" and 4093 characters fill it exactly.
	dn_builder fits;
	// 3 + 4093 = 4096 characters, so one more must fail in the cases below.
	fits.add(cn, std::string(4093, 'a'));
	ASSERT_EQ(SUCCEED, orv_tls_dn_to_text(fits.get(), buffer, sizeof(buffer), error)) << error;
	EXPECT_EQ(4096u, std::string(buffer).size());

	struct overflow_case
	{
		const char* name;
		std::vector<std::pair<std::string, std::string>> components;
	};

	const overflow_case cases[] = {
		{"value", {{cn, std::string(4094, 'a')}}},
		{"escape", {{cn, std::string(4092, 'a') + ","}}},
		{"utf8", {{cn, std::string(4092, 'a') + "\xC3\xA9"}}},
		{"separator", {{cn, "b"}, {cn, std::string(4093, 'a')}}},
		{"numeric_oid", {{unnamed_oid, "x"}, {cn, std::string(4089, 'a')}}},
	};

	for (const overflow_case& c : cases)
	{
		dn_builder dn;

		for (const auto& [oid, value] : c.components)
			dn.add(oid, value);

		EXPECT_EQ(FAIL, orv_tls_dn_to_text(dn.get(), buffer, sizeof(buffer), error)) << c.name;
		EXPECT_EQ("output buffer too small", error) << c.name;
	}
}

TEST(tls_dn_text_certificate, names_of_a_parsed_certificate)
{
	const test_pki& pki = test_pki_files();
	mbedtls_x509_crt crt;
	char buffer[ORV_TLS_DN_TEXT_MAX + 1];
	std::string error;

	mbedtls_x509_crt_init(&crt);
	// The parser returns a positive count if some certificates in a file could not be read, so
	// only 0 will do.
	ASSERT_EQ(0, mbedtls_x509_crt_parse_file(&crt, pki.server_cert.c_str()));
	// The subject is the first node of the list, held inside crt itself. The name was written with
	// O first and CN last, so this checks reversal and the escaped comma on a real certificate.
	ASSERT_EQ(SUCCEED, orv_tls_dn_to_text(&crt.subject, buffer, sizeof(buffer), error)) << error;
	EXPECT_STREQ(TEST_SERVER_NAME, buffer);
	ASSERT_EQ(SUCCEED, orv_tls_dn_to_text(&crt.issuer, buffer, sizeof(buffer), error)) << error;
	EXPECT_STREQ(TEST_CA_NAME, buffer);
	mbedtls_x509_crt_free(&crt);
}

struct names_case
{
	const char* name;
	const char* issuer;
	const char* subject;
	int result;
	// Empty when the names are accepted.
	const char* error;
};

class tls_check_names : public testing::TestWithParam<names_case>
{
};

TEST_P(tls_check_names, compares_byte_for_byte)
{
	const names_case& c = GetParam();
	std::string error;

	// The peer's names are fixed; the rows vary only what is required of them.
	EXPECT_EQ(c.result, orv_tls_check_names("CN=CA,O=Example", "CN=peer", c.issuer, c.subject, error));
	EXPECT_EQ(c.error, error);
}

// Null and "" both mean that nothing is required. The comparison ignores no difference: one space
// after the comma or a capital letter is enough to fail. If both names differ, both are reported,
// issuer first.
const names_case names_cases[] = {
	{"none_required", nullptr, nullptr, SUCCEED, ""},
	{"empty_means_none", "", "", SUCCEED, ""},
	{"both_match", "CN=CA,O=Example", "CN=peer", SUCCEED, ""},
	{"issuer_only", "CN=CA,O=Example", nullptr, SUCCEED, ""},
	{"issuer_differs", "CN=CA, O=Example", nullptr, FAIL,
			"issuer: peer: \"CN=CA,O=Example\", required: \"CN=CA, O=Example\""},
	{"subject_case_differs", nullptr, "CN=Peer", FAIL, "subject: peer: \"CN=peer\", required: \"CN=Peer\""},
	{"both_differ", "CN=x", "CN=y", FAIL,
			"issuer: peer: \"CN=CA,O=Example\", required: \"CN=x\", subject: peer: \"CN=peer\", required: \"CN=y\""},
};

INSTANTIATE_TEST_SUITE_P(cases, tls_check_names, testing::ValuesIn(names_cases),
		[](const testing::TestParamInfo<names_case>& info) { return std::string(info.param.name); });

}  // namespace
