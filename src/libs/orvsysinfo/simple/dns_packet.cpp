// The answer section of a raw DNS message, read with every offset checked
// against the message's end: names come from the network and may point
// anywhere.
#include "dns_records.h"

#include "orvcommon.h"

namespace
{

constexpr size_t header_size = 12;
// A name has at most 255 bytes on the wire; that many labels at most, and so
// at most that many compression pointers can be followed honestly.
constexpr size_t max_name_wire = 255;

class reader
{
public:
	reader(const unsigned char* message, size_t size) : msg_(message), size_(size) {}

	bool u8(size_t& pos, unsigned& value) const
	{
		if (pos + 1 > size_)
			return false;
		value = msg_[pos++];
		return true;
	}

	bool u16(size_t& pos, uint32_t& value) const
	{
		if (pos + 2 > size_)
			return false;
		value = static_cast<uint32_t>(msg_[pos]) << 8 | msg_[pos + 1];
		pos += 2;
		return true;
	}

	bool u32(size_t& pos, uint32_t& value) const
	{
		uint32_t high, low;

		if (!u16(pos, high) || !u16(pos, low))
			return false;
		value = high << 16 | low;
		return true;
	}

	// A possibly compressed name at pos, as dotted text; pos moves past its
	// bytes in place.
	bool name(size_t& pos, std::string& out) const
	{
		size_t at = pos;
		size_t wire = 0;
		size_t jumps = 0;
		bool jumped = false;

		out.clear();

		for (;;)
		{
			unsigned len;

			if (!u8(at, len))
				return false;

			if (0xC0 == (len & 0xC0))
			{
				unsigned low;

				if (!u8(at, low) || ++jumps > max_name_wire)
					return false;
				if (!jumped)
					pos = at;
				jumped = true;
				at = (len & 0x3F) << 8 | low;
				continue;
			}

			if (0 != (len & 0xC0))
				return false;

			if (0 == len)
				break;

			wire += len + 1;
			if (wire > max_name_wire || at + len > size_)
				return false;

			if (!out.empty())
				out += '.';
			out.append(reinterpret_cast<const char*>(msg_ + at), len);
			at += len;
		}

		if (!jumped)
			pos = at;

		return true;
	}

	// A character string (length byte and bytes) that ends by end.
	bool text(size_t& pos, size_t end, std::string& out) const
	{
		unsigned len;

		if (!u8(pos, len) || pos + len > end)
			return false;
		out.assign(reinterpret_cast<const char*>(msg_ + pos), len);
		pos += len;
		return true;
	}

private:
	const unsigned char* msg_;
	size_t size_;
};

bool read_names(const reader& r, size_t& pos, size_t count, dns_record& rec)
{
	for (size_t i = 0; i < count; i++)
	{
		std::string name;

		if (!r.name(pos, name))
			return false;
		rec.names.push_back(std::move(name));
	}

	return true;
}

bool read_numbers(const reader& r, size_t& pos, size_t count, bool wide, dns_record& rec)
{
	for (size_t i = 0; i < count; i++)
	{
		uint32_t value;

		if (!(wide ? r.u32(pos, value) : r.u16(pos, value)))
			return false;
		rec.numbers.push_back(value);
	}

	return true;
}

// The data of one record: what is shown of it must lie within [pos, end).
bool read_data(const reader& r, const unsigned char* message, size_t pos, size_t end, dns_record& rec)
{
	switch (rec.type)
	{
		case 1:  // A
			if (4 != end - pos)
				return false;
			rec.address = orv_format("%u.%u.%u.%u", message[pos], message[pos + 1], message[pos + 2],
					message[pos + 3]);
			return true;
		case 2:
		case 3:
		case 4:
		case 5:
		case 7:
		case 8:
		case 9:
		case 12:
			return read_names(r, pos, 1, rec) && pos <= end;
		case 6:  // SOA
			return read_names(r, pos, 2, rec) && read_numbers(r, pos, 5, true, rec) && pos <= end;
		case 10:  // NULL
			rec.numbers.push_back(static_cast<uint32_t>(end - pos));
			return true;
		case 13:  // HINFO
		case 16:  // TXT
			while (pos < end)
			{
				std::string s;

				if (!r.text(pos, end, s))
					return false;
				rec.strings.push_back(std::move(s));
			}
			return true;
		case 14:  // MINFO
			return read_names(r, pos, 2, rec) && pos <= end;
		case 15:  // MX
			return read_numbers(r, pos, 1, false, rec) && read_names(r, pos, 1, rec) && pos <= end;
		case 33:  // SRV
			return read_numbers(r, pos, 3, false, rec) && read_names(r, pos, 1, rec) && pos <= end;
		default:
			return true;
	}
}

}  // namespace

bool dns_parse_answer(const unsigned char* message, size_t size, std::vector<dns_record>& records)
{
	reader r(message, size);
	size_t pos = 4;
	uint32_t questions, answers;

	records.clear();

	if (header_size > size || !r.u16(pos, questions) || !r.u16(pos, answers))
		return false;

	pos = header_size;

	for (uint32_t i = 0; i < questions; i++)
	{
		std::string name;

		if (!r.name(pos, name) || pos + 4 > size)
			return false;
		pos += 4;
	}

	for (uint32_t i = 0; i < answers; i++)
	{
		dns_record rec;
		uint32_t type, rr_class, ttl, length;

		if (!r.name(pos, rec.owner) || !r.u16(pos, type) || !r.u16(pos, rr_class) || !r.u32(pos, ttl) ||
				!r.u16(pos, length) || pos + length > size)
		{
			return false;
		}

		rec.type = static_cast<uint16_t>(type);

		if (!read_data(r, message, pos, pos + length, rec))
			return false;

		pos += length;
		records.push_back(std::move(rec));
	}

	return true;
}
