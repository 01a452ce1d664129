// The event query library, loaded on first use so that the agent starts on
// systems without it, and only from the system directory.
#ifndef ORVANE_AGENT_EVENTLOG_WEVTAPI_H
#define ORVANE_AGENT_EVENTLOG_WEVTAPI_H

#include <windows.h>
#include <winevt.h>

#include <string>

constexpr const char* WEVTAPI_LIBRARY = "wevtapi.dll";

struct wevtapi_functions
{
	decltype(&::EvtOpenLog) EvtOpenLog = nullptr;
	decltype(&::EvtGetLogInfo) EvtGetLogInfo = nullptr;
	decltype(&::EvtQuery) EvtQuery = nullptr;
	decltype(&::EvtNext) EvtNext = nullptr;
	decltype(&::EvtCreateRenderContext) EvtCreateRenderContext = nullptr;
	decltype(&::EvtRender) EvtRender = nullptr;
	decltype(&::EvtOpenPublisherMetadata) EvtOpenPublisherMetadata = nullptr;
	decltype(&::EvtFormatMessage) EvtFormatMessage = nullptr;
	decltype(&::EvtClose) EvtClose = nullptr;

	HMODULE module = nullptr;
	// Empty when every function was bound; else the first one that was not
	// (all of them when the library itself is missing).
	std::string missing;
};

// Loads the library and binds its functions once per process; later calls
// return the same outcome.
const wevtapi_functions& wevtapi();

// Closes an event query handle when it goes out of scope.
class evt_handle
{
public:
	evt_handle() = default;
	explicit evt_handle(EVT_HANDLE h) : h_(h) {}
	~evt_handle() { reset(); }
	evt_handle(const evt_handle&) = delete;
	evt_handle& operator=(const evt_handle&) = delete;

	void reset(EVT_HANDLE h = nullptr)
	{
		if (nullptr != h_)
			wevtapi().EvtClose(h_);
		h_ = h;
	}

	EVT_HANDLE get() const { return h_; }
	explicit operator bool() const { return nullptr != h_; }

private:
	EVT_HANDLE h_ = nullptr;
};

#endif
