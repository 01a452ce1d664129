// Native optional-symbol lookup through the dynamic loader. Handles stay
// open: lookups happen once at start and the modules live as long as the
// process.
#include "orvsys.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

void* orv_module_handle(const char* module, orv_module_load mode)
{
	int flags = RTLD_LAZY | RTLD_LOCAL;

	if (orv_module_load::loaded_only == mode)
		flags |= RTLD_NOLOAD;

	return dlopen(module, flags);
}

void* orv_module_symbol(void* module, const char* name)
{
	return dlsym(module, name);
}

std::string orv_program_file_path()
{
	std::vector<char> buffer(256);

	for (;;)
	{
		const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());

		if (length < 0)
			return std::string();

		if (static_cast<std::size_t>(length) < buffer.size())
			return std::string(buffer.data(), static_cast<std::size_t>(length));

		buffer.resize(buffer.size() * 2);
	}
}
