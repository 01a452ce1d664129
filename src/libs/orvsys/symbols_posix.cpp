// Native optional-symbol lookup through the dynamic loader. Handles stay
// open: lookups happen once at start and the modules live as long as the
// process.
#include "orvsys.h"

#include <dlfcn.h>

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
