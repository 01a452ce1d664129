// The loader of a table of optional symbols.
#include "orvsys.h"

#include "common_log.h"

void orv_symbols_import(std::span<const orv_symbol_entry> table, orv_module_load mode)
{
	for (const orv_symbol_entry& entry : table)
		*entry.slot = nullptr;

	// Rows for one slot are the places that function may live, in order of
	// preference: the first place that has it fills the slot, and the later
	// ones are not even looked at.
	for (const orv_symbol_entry& entry : table)
	{
		if (nullptr != *entry.slot)
			continue;

		void* handle = orv_module_handle(entry.module, mode);

		if (nullptr == handle)
		{
			orv_common_log(LOG_LEVEL_DEBUG, "unable to get handle to %s", entry.module);
			continue;
		}

		if (nullptr == (*entry.slot = orv_module_symbol(handle, entry.name)))
			orv_common_log(LOG_LEVEL_DEBUG, "unable to resolve symbol '%s'", entry.name);
	}
}
