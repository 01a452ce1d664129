// Loading wevtapi.dll from the system directory only: a copy of the library
// planted in the working directory or on PATH is never used.
#include "wevtapi.h"

#include <mutex>

#include "orvlog.h"
#include "orvsys.h"

namespace
{
// Written by load() alone, inside the once flag, so callers of wevtapi() read it without a lock.
wevtapi_functions functions;
std::once_flag loaded;

template <typename F>
void bind(F& slot, const char* name)
{
	slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(functions.module, name)));

	// Keeps the first name that fails; later binds still run, so other pointers may be set while
	// missing is not empty.
	if (nullptr == slot && functions.missing.empty())
		functions.missing = name;
}

void load()
{
	// The one loader of optional modules: the system directory alone, and
	// the library stays loaded for the process.
	functions.module = static_cast<HMODULE>(orv_module_handle(WEVTAPI_LIBRARY, orv_module_load::load));

	if (nullptr == functions.module)
	{
		orv_log(LOG_LEVEL_DEBUG, "cannot load %s: %s", WEVTAPI_LIBRARY, orv_system_error_text(GetLastError()));
		functions.missing = "EvtOpenLog";
		return;
	}

	bind(functions.EvtOpenLog, "EvtOpenLog");
	bind(functions.EvtGetLogInfo, "EvtGetLogInfo");
	bind(functions.EvtQuery, "EvtQuery");
	bind(functions.EvtNext, "EvtNext");
	bind(functions.EvtCreateRenderContext, "EvtCreateRenderContext");
	bind(functions.EvtRender, "EvtRender");
	bind(functions.EvtOpenPublisherMetadata, "EvtOpenPublisherMetadata");
	bind(functions.EvtFormatMessage, "EvtFormatMessage");
	bind(functions.EvtClose, "EvtClose");
}
}  // namespace

const wevtapi_functions& wevtapi()
{
	// Concurrent first callers wait until load() returns; a missing library counts as done and is
	// not tried again.
	std::call_once(loaded, load);
	return functions;
}
