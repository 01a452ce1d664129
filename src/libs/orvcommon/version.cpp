// Version printer shared by the three programs.
#include <cstdio>

#include "orv_version.h"
#include "orvcommon.h"

namespace
{

// Builds the version text from the title, the product and revision macros, this notice and the
// caller's build notes, and prints it.
constexpr const char* version_notice =
		"Copyright (C) 2020 Talmera.\n"
		"Orvane and Talmera are trade marks of Talmera.\n"
		"This program is licensed under the terms of the Orvane licence agreement\n"
		"and comes with no warranty except as stated in that agreement.\n";

}  // namespace

std::string orv_version_text(std::string_view title, std::string_view build_notes)
{
	// The view need not end in a NUL, which %s requires, so it is copied.
	const std::string title_text(title);
	std::string text = orv_format("%s (TALMERA ORV) %s\n", title_text.c_str(), ORV_PRODUCT_VERSION);

	// The date and time are those of compiling this source file.
	text += orv_format("Revision %s %s, compilation time: %s %s\n\n", ORV_REVISION, ORV_REVISION_DATE, __DATE__, __TIME__);
	text += version_notice;
	text += '\n';
	text += build_notes;

	return text;
}

void orv_show_version(const orv_program_texts& texts, std::string_view build_notes)
{
	const std::string text = orv_version_text(texts.title, build_notes);

	fwrite(text.data(), 1, text.size(), stdout);
	fflush(stdout);
}
