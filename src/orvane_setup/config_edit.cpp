// The installer's edit of the agent's configuration file.
#include "config_edit.h"

#include "orvcommon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Edits configuration text in memory and prepares installer values for it. The text is split into
// lines with their ends kept apart, parameters are matched to active lines by name, and the pieces
// are joined again, so that comments and unrelated settings keep their text. Looking up a value
// goes through the same line parser as the edit, so both agree on which lines count. Separate
// helpers pick numeric addresses out of a server list and pack strings into a hex form that the
// decoder turns back.
constexpr const char* include_name = "Include";

bool is_blank(char c)
{
	return ' ' == c || '\t' == c;
}

// One line of the file with its line end kept apart, so that a rewritten
// line ends as it did.
struct text_line
{
	std::string body;
	std::string end;
};

// For "A=1\r\nB" this gives the body "A=1" with end "\r\n", then "B" with an empty end. Empty text
// gives no lines, and a final line feed does not add an empty one.
std::vector<text_line> split_lines(const std::string& text)
{
	std::vector<text_line> lines;
	size_t start = 0;

	while (start < text.size())
	{
		size_t newline = text.find('\n', start);
		text_line line;

		if (std::string::npos == newline)
		{
			line.body = text.substr(start);
			start = text.size();
		}
		else
		{
			size_t body_end = newline;

			// One carriage return at most joins the line end; another before it stays in the body,
			// where active_name trims it off the value.
			if (body_end > start && '\r' == text[body_end - 1])
				body_end--;

			line.body = text.substr(start, body_end - start);
			line.end = text.substr(body_end, newline + 1 - body_end);
			start = newline + 1;
		}

		lines.push_back(std::move(line));
	}

	return lines;
}

// The parameter name of an active line as the agent's parser reads it
// (blanks around the line and before '=' do not count), or nothing for a
// comment, a blank line or a line without '='.
std::optional<std::string> active_name(const std::string& body, std::string* value = nullptr)
{
	size_t first = 0;

	while (first < body.size() && is_blank(body[first]))
		first++;

	if (first == body.size() || '#' == body[first])
		return std::nullopt;

	const size_t equals = body.find('=', first);

	if (std::string::npos == equals)
		return std::nullopt;

	size_t name_end = equals;

	while (name_end > first && is_blank(body[name_end - 1]))
		name_end--;

	if (nullptr != value)
	{
		size_t value_start = equals + 1, value_end = body.size();

		while (value_start < value_end && is_blank(body[value_start]))
			value_start++;

		while (value_end > value_start && (is_blank(body[value_end - 1]) || '\r' == body[value_end - 1]))
			value_end--;

		*value = body.substr(value_start, value_end - value_start);
	}

	return body.substr(first, name_end - first);
}

// The line end that added lines take: the file's own, or CR LF for a file
// without any, as Windows editors write.
std::string line_end_of(const std::vector<text_line>& lines)
{
	for (const text_line& line : lines)
	{
		if (!line.end.empty())
			return line.end;
	}

	return "\r\n";
}

// Empty text fails, so a digits check also demands at least one digit.
bool all_of(const std::string& text, const char* allowed)
{
	if (text.empty())
		return false;

	for (char c : text)
	{
		if (nullptr == std::strchr(allowed, c))
			return false;
	}

	return true;
}

// The prefix length after '/', in 0..most, or the whole entry without one.
bool split_prefix(const std::string& entry, std::string& address, int most)
{
	const size_t slash = entry.find('/');

	address = entry.substr(0, slash);

	if (std::string::npos == slash)
		return true;

	const std::string bits = entry.substr(slash + 1);

	// The limit of three digits keeps atoi within range: with most at 32, "24" passes, "33" is too
	// large and "0024" too long.
	if (!all_of(bits, "0123456789") || 3 < bits.size())
		return false;

	return std::atoi(bits.c_str()) <= most;
}

bool is_ipv4(const std::string& entry)
{
	std::string address;

	if (!split_prefix(entry, address, 32))
		return false;

	int parts = 0;
	size_t start = 0;

	while (true)
	{
		const size_t dot = address.find('.', start);
		// Without another dot the count is npos, which takes the rest of the address.
		const std::string part = address.substr(start, std::string::npos == dot ? dot : dot - start);

		if (!all_of(part, "0123456789") || 3 < part.size() || 255 < std::atoi(part.c_str()))
			return false;

		parts++;

		if (std::string::npos == dot)
			break;

		start = dot + 1;
	}

	return 4 == parts;
}

bool is_ipv6(const std::string& entry)
{
	std::string address;

	if (!split_prefix(entry, address, 128))
		return false;

	return std::string::npos != address.find(':') && all_of(address, "0123456789abcdefABCDEF:.");
}

std::string trimmed(const std::string& text)
{
	size_t first = 0, last = text.size();

	while (first < last && is_blank(text[first]))
		first++;

	while (last > first && is_blank(text[last - 1]))
		last--;

	return text.substr(first, last - first);
}
}  // namespace

const std::vector<setup_property>& setup_properties()
{
	// Built on the first call and kept until the program ends, so the returned reference stays
	// valid.
	static const std::vector<setup_property> properties = {
		{"SERVER", "Server"},
		{"SERVERACTIVE", "ServerActive"},
		{"HOSTNAME", "Hostname"},
		{"HOSTNAMEITEM", "HostnameItem"},
		{"HOSTMETADATA", "HostMetadata"},
		{"HOSTMETADATAITEM", "HostMetadataItem"},
		{"LISTENPORT", "ListenPort"},
		{"LISTENIP", "ListenIP"},
		{"STARTAGENTS", "StartAgents"},
		{"TIMEOUT", "Timeout"},
		{"ENABLEREMOTECOMMANDS", "EnableRemoteCommands"},
		{"LOGTYPE", "LogType"},
		{"LOGFILE", "LogFile"},
		{"DEBUGLEVEL", "DebugLevel"},
		{"INCLUDE", include_name},
		{"TLSCONNECT", "TLSConnect"},
		{"TLSACCEPT", "TLSAccept"},
		{"TLSPSKIDENTITY", "TLSPSKIdentity"},
		{"TLSPSKFILE", "TLSPSKFile"},
		{"TLSCAFILE", "TLSCAFile"},
		{"TLSCRLFILE", "TLSCRLFile"},
		{"TLSCERTFILE", "TLSCertFile"},
		{"TLSKEYFILE", "TLSKeyFile"},
		{"TLSSERVERCERTISSUER", "TLSServerCertIssuer"},
		{"TLSSERVERCERTSUBJECT", "TLSServerCertSubject"},
	};

	return properties;
}

// setup_apply_parameters writes a value onto its line as it stands, so a line end inside it would
// start another line that reads as a setting of its own. Values need to pass here before they are
// applied.
int setup_check_value(const setup_parameter& parameter, std::string& error)
{
	for (char c : parameter.value)
	{
		if ('\r' == c || '\n' == c || '\0' == c)
		{
			error = "the value of \"" + parameter.name + "\" cannot contain a line end";
			return FAIL;
		}
	}

	return SUCCEED;
}

// The first active line of a name is rewritten in place, later ones are dropped, and a name
// without an active line is appended. Setting Timeout to 9 in "#Timeout=3\nTimeout=4\nTimeout=5\n"
// gives "#Timeout=3\nTimeout=9\n".
std::string setup_apply_parameters(const std::string& text, const std::vector<setup_parameter>& parameters)
{
	if (parameters.empty())
		return text;

	std::vector<text_line> lines = split_lines(text);
	const std::string added_end = line_end_of(lines);
	// Lines are marked instead of erased, so that indexes stay valid while the other parameters
	// are handled.
	std::vector<bool> dropped(lines.size(), false);
	std::vector<text_line> added;

	for (const setup_parameter& parameter : parameters)
	{
		const std::string line = parameter.name + "=" + parameter.value;
		bool found = false;

		for (size_t i = 0; i < lines.size(); i++)
		{
			std::string value;

			if (dropped[i] || active_name(lines[i].body, &value) != parameter.name)
				continue;

			// Include lines may stand side by side: those with other values are kept, and the new
			// one is appended unless the same value is already there.
			if (include_name == parameter.name)
			{
				if (value == parameter.value)
					found = true;

				continue;
			}

			if (found)
				dropped[i] = true;
			else
			{
				lines[i].body = line;
				found = true;
			}
		}

		if (!found)
			added.push_back({line, added_end});
	}

	std::string result;

	for (size_t i = 0; i < lines.size(); i++)
	{
		if (dropped[i])
			continue;

		result += lines[i].body;
		// The last line gets an end before anything is added after it.
		result += lines[i].end.empty() && !added.empty() && i + 1 == lines.size() ? added_end : lines[i].end;
	}

	for (const text_line& line : added)
		result += line.body + line.end;

	return result;
}

// The last active line of the name wins. "Hostname=" gives an empty string, while a name with no
// active line gives nothing.
std::optional<std::string> setup_parameter_value(const std::string& text, const std::string& name)
{
	std::optional<std::string> found;

	for (const text_line& line : split_lines(text))
	{
		std::string value;

		if (active_name(line.body, &value) == name)
			found = value;
	}

	return found;
}

std::string setup_numeric_servers(const std::string& server)
{
	std::string result;
	size_t start = 0;

	// Equality lets an empty entry after a trailing comma take its turn; start then moves past the
	// size and the loop ends.
	while (start <= server.size())
	{
		size_t comma = server.find(',', start);

		if (std::string::npos == comma)
			comma = server.size();

		const std::string entry = trimmed(server.substr(start, comma - start));

		if (is_ipv4(entry) || is_ipv6(entry))
			result += (result.empty() ? "" : ",") + entry;

		start = comma + 1;
	}

	return result;
}

// Each field is its byte count, a colon and two hex digits per byte: "Ab" and an empty field give
// "2:41620:". The count shows where a field ends, so no separator is needed.
std::string setup_encode_fields(const std::vector<std::string>& fields)
{
	static const char digits[] = "0123456789abcdef";
	std::string result;

	for (const std::string& field : fields)
	{
		char length[32];

		std::snprintf(length, sizeof(length), "%zu:", field.size());
		result += length;

		// Taken as unsigned, so that bytes above 127 shift to an index from 0 to 15 and not to a
		// negative one.
		for (unsigned char c : field)
		{
			result += digits[c >> 4];
			result += digits[c & 15];
		}
	}

	return result;
}

// Reverses setup_encode_fields. Empty input succeeds with no fields; after a FAIL, fields may
// still hold those decoded before the bad one, so use it only on success.
int setup_decode_fields(const std::string& encoded, std::vector<std::string>& fields, std::string& error)
{
	fields.clear();

	for (size_t at = 0; at < encoded.size();)
	{
		const size_t colon = encoded.find(':', at);

		if (std::string::npos == colon || colon == at || !all_of(encoded.substr(at, colon - at), "0123456789"))
		{
			error = "malformed installer data";
			return FAIL;
		}

		const size_t length = std::strtoul(encoded.substr(at, colon - at).c_str(), nullptr, 10);

		at = colon + 1;

		if (encoded.size() - at < length * 2)
		{
			error = "truncated installer data";
			return FAIL;
		}

		std::string field;

		for (size_t i = 0; i < length; i++, at += 2)
		{
			const std::string pair = encoded.substr(at, 2);

			// Checked first because strtoul would also accept a sign or a blank, as in "+1".
			// Uppercase digits are refused, since the encoder writes lowercase.
			if (!all_of(pair, "0123456789abcdef"))
			{
				error = "malformed installer data";
				return FAIL;
			}

			field += static_cast<char>(std::strtoul(pair.c_str(), nullptr, 16));
		}

		fields.push_back(std::move(field));
	}

	return SUCCEED;
}
