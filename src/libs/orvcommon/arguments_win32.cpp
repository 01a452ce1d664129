// Command-line arguments on Windows: from the wide command line.
#include "arguments_platform.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "orvcommon.h"

namespace
{
struct local_free
{
	void operator()(LPWSTR* memory) const { LocalFree(memory); }
};
}  // namespace

std::vector<std::string> orv_platform_arguments(int argc, char** argv)
{
	std::vector<std::string> texts;
	int count = 0;

	// The narrow argv of a console program is built from the command line in
	// the ANSI code page: characters outside it are lost or replaced. The
	// wide command line has them all. CommandLineToArgvW splits it by the
	// same quoting rules as the C runtime and returns one block that
	// LocalFree releases (NULL on failure). GetCommandLineW's text belongs to
	// the process and is neither changed nor freed.
	const std::unique_ptr<LPWSTR, local_free> wide(CommandLineToArgvW(GetCommandLineW(), &count));

	if (nullptr != wide && 0 < count)
	{
		for (int i = 0; i < count; i++)
			texts.push_back(orv_wide_to_utf8(wide.get()[i]));

		return texts;
	}

	// Should the split fail, the narrow arguments still name most things:
	// they are in the ANSI code page, so convert them from it.
	for (int i = 0; i < argc && nullptr != argv[i]; i++)
		texts.push_back(orv_wide_to_utf8(orv_ansi_to_wide(argv[i])));

	return texts;
}
