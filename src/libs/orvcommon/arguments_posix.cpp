// Command-line arguments natively: argv is already in the locale's bytes,
// UTF-8 on the systems we run on.
#include "arguments_platform.h"

std::vector<std::string> orv_platform_arguments(int argc, char** argv)
{
	std::vector<std::string> texts;

	for (int i = 0; i < argc && nullptr != argv[i]; i++)
		texts.emplace_back(argv[i]);

	return texts;
}
