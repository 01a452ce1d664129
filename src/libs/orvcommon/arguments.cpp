// The command-line arguments as UTF-8, in the shape the parser takes.
#include "orvcommon.h"

#include "arguments_platform.h"

orv_utf8_arguments::orv_utf8_arguments(int argc, char** argv) : texts_(orv_platform_arguments(argc, argv))
{
	pointers_.reserve(texts_.size() + 1);

	for (std::string& text : texts_)
		pointers_.push_back(text.data());

	pointers_.push_back(nullptr);
}
