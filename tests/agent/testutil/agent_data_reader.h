// The fake server's reading of an "agent data" request: the entries of its
// "data" array as field -> text (strings decoded, numbers as written). Kept
// apart from the product's JSON code so that the product is not checked
// against itself.
#ifndef AGENT_DATA_READER_H
#define AGENT_DATA_READER_H

#include <cctype>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace agent_data
{
using entry = std::map<std::string, std::string>;

class reader
{
public:
	explicit reader(const std::string& text) : s_(text) {}

	// The entries of "data"; throws on text that is not JSON.
	std::vector<entry> entries()
	{
		std::vector<entry> found;

		expect('{');
		while (!take('}'))
		{
			const std::string name = string();

			expect(':');
			if ("data" == name)
			{
				expect('[');
				while (!take(']'))
				{
					found.push_back(object());
					take(',');
				}
			}
			else
			{
				scalar();
			}
			take(',');
		}
		return found;
	}

private:
	void blanks()
	{
		while (i_ < s_.size() && 0 != std::isspace(static_cast<unsigned char>(s_[i_])))
			i_++;
	}

	bool take(char c)
	{
		blanks();
		if (i_ < s_.size() && c == s_[i_])
		{
			i_++;
			return true;
		}
		return false;
	}

	void expect(char c)
	{
		if (!take(c))
			throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(i_));
	}

	entry object()
	{
		entry e;

		expect('{');
		while (!take('}'))
		{
			const std::string name = string();

			expect(':');
			e[name] = scalar();
			take(',');
		}
		return e;
	}

	std::string scalar()
	{
		blanks();
		if (i_ < s_.size() && '"' == s_[i_])
			return string();

		const size_t start = i_;

		while (i_ < s_.size() && nullptr == std::strchr(",}] \t\r\n", s_[i_]))
			i_++;
		if (start == i_)
			throw std::runtime_error("no value at " + std::to_string(i_));
		return s_.substr(start, i_ - start);
	}

	std::string string()
	{
		expect('"');

		std::string out;

		while (i_ < s_.size() && '"' != s_[i_])
		{
			char c = s_[i_++];

			if ('\\' == c)
			{
				c = s_.at(i_++);
				switch (c)
				{
					case 'n': c = '\n'; break;
					case 'r': c = '\r'; break;
					case 't': c = '\t'; break;
					case 'b': c = '\b'; break;
					case 'f': c = '\f'; break;
					case 'u':
					{
						const unsigned long code = std::stoul(s_.substr(i_, 4), nullptr, 16);

						i_ += 4;
						if (code >= 0x80)
							throw std::runtime_error("only ASCII escapes are expected");
						c = static_cast<char>(code);
						break;
					}
					default: break;  // '"', '\\', '/'
				}
			}
			out += c;
		}
		expect('"');
		return out;
	}

	const std::string& s_;
	size_t i_ = 0;
};
}  // namespace agent_data

#endif
