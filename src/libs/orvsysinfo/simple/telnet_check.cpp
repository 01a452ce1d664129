// The telnet check: option negotiation until the server shows a login
// prompt (the last non-blank byte received is ':'), within the check's time.
#include "simple_checks.h"

#include "orvlog.h"

#include <initializer_list>
#include <string>

namespace
{

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char OPT_SGA = 3, OPT_NAWS = 31;
// Data bytes kept while waiting for the prompt; later ones are dropped.
constexpr size_t prompt_buffer_size = 65536;
constexpr size_t read_size = 4096;

// One telnet connection: bytes come in through a read buffer and are taken
// one at a time, commands are answered, data bytes are collected.
class telnet_session
{
public:
	explicit telnet_session(orv_connection& s) : s_(s) {}

	// True once a prompt came; false when the peer closed, an error happened
	// or the check's time ran out.
	bool wait_for_prompt()
	{
		unsigned char c;

		while (next_byte(c))
		{
			if (IAC != c)
			{
				keep(c);
			}
			else
			{
				if (!next_byte(c))
					return false;

				if (IAC == c)
					keep(c);
				else if (WILL <= c)
				{
					unsigned char option;

					if (!next_byte(option) || !answer(c, option))
						return false;
				}
				// Any other command (up to 250) is ignored.
				continue;
			}

			if (prompt_shown())
				return true;
		}

		return false;
	}

	const std::string& prompt() const { return data_; }

private:
	bool next_byte(unsigned char& c)
	{
		if (pos_ == len_)
		{
			long long n = orv_net_read(s_, buffer_, sizeof(buffer_));

			if (0 >= n)
				return false;

			pos_ = 0;
			len_ = static_cast<size_t>(n);
		}

		c = static_cast<unsigned char>(buffer_[pos_++]);

		return true;
	}

	void keep(unsigned char c)
	{
		if (prompt_buffer_size <= data_.size())
			return;

		data_ += static_cast<char>(c);

		if (' ' != c && '\t' != c)
			last_non_blank_ = c;
	}

	// The last byte of the buffer that is not a blank, kept as bytes come in:
	// looking for it anew after every byte would cost the length of the
	// buffer each time a peer sends one more blank.
	bool prompt_shown() const
	{
		return ':' == last_non_blank_;
	}

	bool send(std::initializer_list<unsigned char> bytes)
	{
		std::string out(bytes.begin(), bytes.end());

		return SUCCEED == orv_net_send(s_, out.data(), out.size(), 0, 0);
	}

	// The answers of a client that shows a 1280 by 120 window and suppresses
	// go-ahead, and refuses every other option.
	bool answer(unsigned char command, unsigned char option)
	{
		switch (command)
		{
			case DO:
				if (OPT_NAWS == option)
					return send({IAC, WILL, OPT_NAWS, IAC, SB, OPT_NAWS, 0x05, 0x00, 0x00, 0x78, IAC, SE});
				if (OPT_SGA == option)
					return send({IAC, WILL, OPT_SGA});
				return send({IAC, WONT, option});
			case WILL:
				return send({IAC, OPT_SGA == option ? DO : DONT, option});
			case WONT:
				return send({IAC, DONT, option});
			default:  // DONT
				return send({IAC, WONT, option});
		}
	}

	orv_connection& s_;
	char buffer_[read_size];
	size_t pos_ = 0, len_ = 0;
	std::string data_;
	unsigned char last_non_blank_ = 0;  // none yet
};

// CR LF, LF CR and a lone CR become LF.
std::string normalise_line_ends(const std::string& text)
{
	std::string out;

	for (size_t i = 0; i < text.size(); i++)
	{
		char c = text[i];

		if ('\r' == c || '\n' == c)
		{
			// The other half of a CR LF or LF CR pair goes with it.
			char other = '\r' == c ? '\n' : '\r';

			if (i + 1 < text.size() && other == text[i + 1])
				i++;
			c = '\n';
		}

		out += c;
	}

	return out;
}

}  // namespace

int check_telnet(const char* host, unsigned short port, const check_deadline& deadline)
{
	orv_connection s;

	if (SUCCEED != check_connect(s, host, port, deadline))
	{
		orv_log(LOG_LEVEL_DEBUG, "%s error: %s", "check_telnet", orv_net_error_text());
		return 0;
	}

	telnet_session session(s);

	if (!session.wait_for_prompt())
	{
		orv_log(LOG_LEVEL_DEBUG, "Telnet check error: no login prompt");
		return 0;
	}

	std::string prompt = normalise_line_ends(session.prompt());

	orv_log(LOG_LEVEL_DEBUG, "%s() login prompt:'%.*s'", "check_telnet", static_cast<int>(prompt.size()),
			prompt.c_str());

	return 1;
}
