// Usage and help printers shared by the three programs.
#include <cstdio>

#include "orvcommon.h"

namespace
{
// A usage word that would end beyond this column starts a continuation line.
constexpr size_t usage_line_width = 78;
// Continuation lines are indented by this many characters (15 spaces, then
// the one space that precedes every word).
constexpr size_t usage_continuation_indent = 16;

constexpr const char* help_notice =
		"Orvane documentation is supplied with the product by Talmera.\n"
		"For support, contact Talmera as set out in your Orvane support agreement.\n";

void write_stdout(const std::string& text)
{
	fwrite(text.data(), 1, text.size(), stdout);
	fflush(stdout);
}
}  // namespace

std::string orv_usage_text(std::string_view progname, const std::vector<std::vector<std::string>>& usage)
{
	std::string text;

	if (usage.empty())
		return text;

	text += "usage:\n";

	for (const auto& line : usage)
	{
		text += "  ";
		text += progname;
		size_t column = progname.size() + 2;

		for (const auto& word : line)
		{
			if (column + word.size() > usage_line_width)
			{
				text += '\n';
				text.append(usage_continuation_indent - 1, ' ');
				column = word.size() + usage_continuation_indent;
			}
			else
				column += word.size() + 1;

			text += ' ';
			text += word;
		}

		text += '\n';
	}

	return text;
}

std::string orv_help_text(std::string_view progname, const orv_program_texts& texts)
{
	std::string text = orv_usage_text(progname, texts.usage);

	text += '\n';
	for (const auto& line : texts.help)
	{
		text += line;
		text += '\n';
	}
	text += '\n';
	text += help_notice;

	return text;
}

void orv_show_usage(const orv_program_texts& texts)
{
	write_stdout(orv_usage_text(orv_progname(), texts.usage));
}

void orv_show_help(const orv_program_texts& texts)
{
	write_stdout(orv_help_text(orv_progname(), texts));
}
