// Type names and the text lines of DNS records.
#include "dns_records.h"

#include "orvcommon.h"

#include <array>

namespace
{

// Turns type names into record codes for queries, and finished records into one text line each for
// the item value. Both directions share the table type_names: dns_type_code() finds the names an
// item may ask for, while type_text() finds the name for a code. dns_format_records() writes the
// owner and type in padded columns, then append_data() adds the fields that belong to the type.
struct type_name
{
	const char* name;
	uint16_t code;
	bool accepted;  // may be asked for in an item
};

constexpr std::array type_names{
	type_name{"ANY", 255, true},
	type_name{"A", 1, true},
	type_name{"NS", 2, true},
	type_name{"MD", 3, true},
	type_name{"MF", 4, true},
	type_name{"CNAME", 5, true},
	type_name{"SOA", 6, true},
	type_name{"MB", 7, true},
	type_name{"MG", 8, true},
	type_name{"MR", 9, true},
	type_name{"NULL", 10, true},
	type_name{"WKS", 11, false},
	type_name{"PTR", 12, true},
	type_name{"HINFO", 13, true},
	type_name{"MINFO", 14, true},
	type_name{"MX", 15, true},
	type_name{"TXT", 16, true},
	type_name{"SRV", 33, true},
};

// Ignores accepted, so code 11 still shows as WKS although dns_type_code() refuses that name. A
// code outside the table, such as 28, gives T_28.
std::string type_text(uint16_t code)
{
	for (const type_name& t : type_names)
	{
		if (t.code == code)
			return t.name;
	}

	return orv_format("T_%d", code);
}

const std::string& at(const std::vector<std::string>& list, size_t i)
{
	// Static because a reference to it is returned. A record with too few names then prints an
	// empty field instead of reading past the list.
	static const std::string none;

	return i < list.size() ? list[i] : none;
}

unsigned long number(const std::vector<uint32_t>& list, size_t i)
{
	return i < list.size() ? list[i] : 0;
}

void append_data(std::string& out, const dns_record& r)
{
	switch (r.type)
	{
		case 1:  // A
			orv_format_append(out, " %s", r.address.c_str());
			break;
		case 2:  // NS
		case 3:  // MD
		case 4:  // MF
		case 5:  // CNAME
		case 7:  // MB
		case 8:  // MG
		case 9:  // MR
		case 12:  // PTR
			orv_format_append(out, " %s", at(r.names, 0).c_str());
			break;
		case 6:  // SOA
			orv_format_append(out, " %s %s %lu %lu %lu %lu %lu", at(r.names, 0).c_str(), at(r.names, 1).c_str(),
					number(r.numbers, 0), number(r.numbers, 1), number(r.numbers, 2), number(r.numbers, 3),
					number(r.numbers, 4));
			break;
		case 10:  // NULL
			orv_format_append(out, " len:%lu", number(r.numbers, 0));
			break;
		case 13:  // HINFO
			// Each string gets its own quotes here, whereas TXT joins its strings with blanks
			// inside one pair.
			for (const std::string& s : r.strings)
				orv_format_append(out, " \"%s\"", s.c_str());
			break;
		case 14:  // MINFO
			orv_format_append(out, " %s %s", at(r.names, 0).c_str(), at(r.names, 1).c_str());
			break;
		case 15:  // MX
			orv_format_append(out, " %hu %s", static_cast<unsigned short>(number(r.numbers, 0)),
					at(r.names, 0).c_str());
			break;
		case 16:  // TXT
			out += " \"";
			for (size_t i = 0; i < r.strings.size(); i++)
			{
				if (0 != i)
					out += ' ';
				out += r.strings[i];
			}
			out += '"';
			break;
		case 33:  // SRV
			orv_format_append(out, " %hu %hu %hu %s", static_cast<unsigned short>(number(r.numbers, 0)),
					static_cast<unsigned short>(number(r.numbers, 1)),
					static_cast<unsigned short>(number(r.numbers, 2)), at(r.names, 0).c_str());
			break;
		default:
			break;
	}
}

}  // namespace

std::optional<uint16_t> dns_type_code(std::string_view name)
{
	for (const type_name& t : type_names)
	{
		// The sizes must agree, since the comparison covers only name.size() characters: without
		// that test, M would match MD.
		if (t.accepted && std::string_view(t.name).size() == name.size() &&
				0 == orv_compare_nocase_n(t.name, name, name.size()))
		{
			return t.code;
		}
	}

	return std::nullopt;
}

std::string dns_format_records(const std::vector<dns_record>& records, size_t max_bytes)
{
	std::string out;

	for (const dns_record& r : records)
	{
		if (out.size() >= max_bytes)
			break;

		orv_format_append(out, "%-20s", r.owner.c_str());
		orv_format_append(out, " %-8s", type_text(r.type).c_str());
		append_data(out, r);
		out += '\n';
	}

	// The loop tests the size only between records, so the last line may run past the limit and is
	// cut here, even in its middle.
	if (out.size() > max_bytes)
		out.resize(max_bytes);

	if (!out.empty() && '\n' == out.back())
		out.pop_back();

	return out;
}
