// The raw DNS answer reader against answers built here byte by byte, hostile
// ones included, and the text lines of the records.
#include "simple/dns_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using bytes = std::vector<unsigned char>;

// The values are ints so that byte constants such as 0xC0 can stand in a braced list; each is
// narrowed to one byte here.
void append(bytes& b, std::initializer_list<int> values)
{
	for (int v : values)
		b.push_back(static_cast<unsigned char>(v));
}

// Writes a name uncompressed, as length-prefixed labels with a closing zero: "dc.test" becomes 2
// 'd' 'c' 4 't' 'e' 's' 't' 0. An empty string gives the lone zero of the root name. Label lengths
// are not checked, so callers keep them below 64.
void append_name(bytes& b, const std::string& dotted)
{
	size_t start = 0;

	while (start < dotted.size())
	{
		size_t dot = dotted.find('.', start);
		std::string label = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);

		b.push_back(static_cast<unsigned char>(label.size()));
		b.insert(b.end(), label.begin(), label.end());
		start = dot == std::string::npos ? dotted.size() : dot + 1;
	}
	b.push_back(0);
}

void append_u16(bytes& b, unsigned v)
{
	append(b, {static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)});
}

void append_u32(bytes& b, uint32_t v)
{
	append_u16(b, v >> 16);
	append_u16(b, v & 0xffff);
}

// A reply header and the question "example.test" (its name at offset 12).
bytes reply(unsigned answers, unsigned qtype = 1)
{
	bytes b;

	// The id, the flags and the four counts take 12 bytes together, which is why the question name
	// starts at offset 12. With its 14 name bytes and 4 bytes of type and class, a reply is 30
	// bytes long before the first record.
	append(b, {0x12, 0x34, 0x81, 0x80});
	append_u16(b, 1);
	append_u16(b, answers);
	append_u16(b, 0);
	append_u16(b, 0);
	append_name(b, "example.test");
	append_u16(b, qtype);
	append_u16(b, 1);
	return b;
}

// A record owned by the question's name; rdata as given.
void append_record(bytes& b, unsigned type, const bytes& rdata)
{
	// 0xC0 0x0C is a compression pointer to offset 12. It holds only while the message was started
	// by reply().
	append(b, {0xC0, 0x0C});
	append_u16(b, type);
	append_u16(b, 1);
	append_u32(b, 3600);
	// The length comes from rdata itself, so a case that needs a false length has to patch the
	// finished message.
	append_u16(b, static_cast<unsigned>(rdata.size()));
	b.insert(b.end(), rdata.begin(), rdata.end());
}

bytes name_bytes(const std::string& dotted)
{
	bytes b;
	append_name(b, dotted);
	return b;
}

std::string format(const bytes& message, size_t max = 2047)
{
	std::vector<dns_record> records;

	// A refusal gets a text of its own, since an empty string is the valid result for a reply
	// without answers.
	if (!dns_parse_answer(message.data(), message.size(), records))
		return "<malformed>";

	return dns_format_records(records, max);
}

}  // namespace

TEST(dns_answer, every_type_shown_with_compressed_names)
{
	bytes m = reply(12);
	// The first SOA name ends in a pointer, so it reads as ns.example.test, while the mailbox name
	// appended later is written out in full.
	bytes soa = {0x02, 'n', 's', 0xC0, 0x0C};
	bytes mx, srv, minfo = {0x01, 'a', 0xC0, 0x0C, 0x01, 'b', 0xC0, 0x0C};

	append_record(m, 1, {192, 0, 2, 1});
	append_record(m, 2, {0x03, 'n', 's', '1', 0xC0, 0x0C});
	append_record(m, 5, name_bytes("alias.test"));
	append_name(soa, "hostmaster.test");
	// The last number is the largest 32-bit value; it would print as -1 if it were handled as
	// signed.
	for (uint32_t v : {2024010101u, 7200u, 900u, 1209600u, 4294967295u})
		append_u32(soa, v);
	append_record(m, 6, soa);
	append_record(m, 12, name_bytes("ptr.test"));
	append_u16(mx, 10);
	append(mx, {0x04, 'm', 'a', 'i', 'l', 0xC0, 0x0C});
	append_record(m, 15, mx);
	// Three strings, the last one empty, are joined by single spaces, which leaves the blank
	// before the closing quote in the expected line.
	append_record(m, 16, {0x02, 'h', 'i', 0x05, 't', 'h', 'e', 'r', 'e', 0x00});
	append_u16(srv, 1);
	append_u16(srv, 5);
	append_u16(srv, 389);
	append_name(srv, "dc.test");
	append_record(m, 33, srv);
	append_record(m, 10, {1, 2, 3});
	append_record(m, 13, {0x03, 'C', 'P', 'U', 0x02, 'O', 'S'});
	append_record(m, 14, minfo);
	// Type 28 has no text form here: the line ends after the padded type, and the 16 data bytes
	// are not shown.
	append_record(m, 28, bytes(16, 0));

	const char* expected =
			"example.test         A        192.0.2.1\n"
			"example.test         NS       ns1.example.test\n"
			"example.test         CNAME    alias.test\n"
			"example.test         SOA      ns.example.test hostmaster.test 2024010101 7200 900 1209600 4294967295\n"
			"example.test         PTR      ptr.test\n"
			"example.test         MX       10 mail.example.test\n"
			"example.test         TXT      \"hi there \"\n"
			"example.test         SRV      1 5 389 dc.test\n"
			"example.test         NULL     len:3\n"
			"example.test         HINFO    \"CPU\" \"OS\"\n"
			"example.test         MINFO    a.example.test b.example.test\n"
			"example.test         T_28    ";

	EXPECT_EQ(expected, format(m));
}

TEST(dns_answer, empty_answer_section_is_empty_text)
{
	EXPECT_EQ("", format(reply(0)));
}

TEST(dns_answer, output_is_cut_to_its_bound)
{
	bytes m = reply(100, 16);
	// One string of 60 characters makes a line of 92 characters plus its line end. The default
	// bound of 2047 therefore falls one character into the 23rd line (22 * 93 = 2046), so this cut
	// is in the middle of a line.
	bytes txt = {60};

	txt.insert(txt.end(), 60, 'x');
	for (int i = 0; i < 100; i++)
		append_record(m, 16, txt);

	std::string all = format(m, 1000000);
	std::string cut = format(m);

	ASSERT_GT(all.size(), 2047u);
	EXPECT_EQ(all.substr(0, 2047), cut);
	// A cut exactly after a line end drops that line end too.
	size_t first_line = all.find('\n');
	// The first line has 92 characters, so a bound of 93 takes in its line end, and the result is
	// still 92 long.
	EXPECT_EQ(all.substr(0, first_line), format(m, first_line + 1));
}

TEST(dns_answer, malformed_answers_are_refused)
{
	struct hostile
	{
		const char* what;
		bytes message;
	};
	std::vector<hostile> cases;

	cases.push_back({"shorter than a header", {0x12, 0x34, 0x81, 0x80, 0, 1}});
	{
		// The header promises two records and only one follows, so the reader runs out of data at
		// the second.
		bytes m = reply(2);
		append_record(m, 1, {192, 0, 2, 1});
		cases.push_back({"fewer answers than counted", m});
	}
	{
		bytes m = reply(1);
		size_t at = m.size();
		// The owner name sits at offset 30 and its pointer names offset 30 again; a reader that
		// followed it without a limit would never finish.
		append(m, {0xC0 | static_cast<int>(at >> 8), static_cast<int>(at & 0xff)});
		append_u16(m, 1);
		append_u16(m, 1);
		append_u32(m, 1);
		append_u16(m, 4);
		append(m, {1, 2, 3, 4});
		cases.push_back({"owner name pointing at itself", m});
	}
	{
		bytes m = reply(1, 2);
		size_t at = m.size() + 10;  // the rdata below
		bytes rdata = {0x01, 'x', 0xC0, static_cast<unsigned char>(at + 2), 0xC0, static_cast<unsigned char>(at)};
		append_record(m, 2, rdata);
		cases.push_back({"two pointers in a loop", m});
	}
	{
		bytes m = reply(1, 2);
		// 0xCF 0xFF points to offset 0x0FFF, or 4095, in a message of 46 bytes.
		append_record(m, 2, {0x01, 'x', 0xCF, 0xFF});
		cases.push_back({"pointer past the end", m});
	}
	{
		bytes m = reply(1, 2);
		// 0x3F is 63, the longest plain label, but only two bytes follow it.
		append_record(m, 2, {0x3F, 'x', 'y'});
		cases.push_back({"label past the end", m});
	}
	{
		bytes m = reply(1);
		append_record(m, 1, {192, 0, 2, 1});
		// The last four bytes are the address, so the fifth from the end is the low byte of the
		// data length, which now claims 200 bytes where 4 remain.
		m[m.size() - 5] = 200;  // the data length
		cases.push_back({"data length past the end", m});
	}
	{
		bytes m = reply(1, 2);
		// The top bits of 0x81 are 10, neither a plain length (00) nor a pointer (11).
		append_record(m, 2, {0x81, 'x', 0x00});
		cases.push_back({"reserved label type", m});
	}
	{
		bytes m = reply(1, 2);
		bytes rdata;
		// Each label is valid alone; 40 labels of 8 bytes make 320, so only the total length is at
		// fault.
		for (int i = 0; i < 40; i++)
			append(rdata, {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g'});
		rdata.push_back(0);
		append_record(m, 2, rdata);
		cases.push_back({"name longer than 255 bytes", m});
	}
	{
		bytes m = reply(1, 15);
		// After the preference of 10 the label claims four bytes and the record holds two.
		append_record(m, 15, {0, 10, 0x04, 'm', 'a'});
		cases.push_back({"name past the end of its record", m});
	}
	{
		bytes m = reply(1);
		append_record(m, 1, {192, 0, 2});
		cases.push_back({"short address", m});
	}
	{
		bytes m = reply(1, 16);
		append_record(m, 16, {0x09, 'a', 'b'});
		cases.push_back({"text longer than its record", m});
	}
	{
		bytes m = reply(1, 6);
		bytes soa = name_bytes("a");
		// A lone zero is the root name as mailbox. One number follows where five are needed.
		append(soa, {0});
		append_u32(soa, 1);
		append_record(m, 6, soa);
		cases.push_back({"SOA without its numbers", m});
	}

	for (const hostile& c : cases)
		EXPECT_EQ("<malformed>", format(c.message)) << c.what;
}

TEST(dns_answer, type_names_any_case_and_only_the_accepted_ones)
{
	// An absent result turns into 0, which equals none of the expected codes, so an unknown name
	// fails the comparison instead of throwing.
	EXPECT_EQ(15, dns_type_code("mx").value_or(0));
	EXPECT_EQ(15, dns_type_code("Mx").value_or(0));
	EXPECT_EQ(255, dns_type_code("any").value_or(0));
	EXPECT_EQ(33, dns_type_code("SRV").value_or(0));
	EXPECT_EQ(10, dns_type_code("NULL").value_or(0));
	// "M" and "MXX" show that the whole name has to match, and "T_28" that the spelling used in
	// the output is not accepted as input.
	for (const char* refused : {"AAAA", "WKS", "", "M", "MXX", "T_28", "28"})
		EXPECT_FALSE(dns_type_code(refused).has_value()) << refused;
}
