// The service control manager.
#include "../win32_sources.h"
#include "../netif/growing_table.h"

#include "orvcommon.h"
#include "orvlog.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace
{

struct sc_closer
{
	void operator()(SC_HANDLE h) const { CloseServiceHandle(h); }
};
using unique_sc = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, sc_closer>;

// Display names are looked up in a buffer of this many characters.
constexpr DWORD KEY_NAME_CHARS = 2048;

std::string text_or_empty(const wchar_t* text)
{
	return nullptr == text ? std::string() : orv_wide_to_utf8(text);
}

// Calls query(buffer, size, &needed) until the record fits. The service
// queries give FALSE with ERROR_INSUFFICIENT_BUFFER and the size in bytes
// they need when the buffer is too small; the record may grow between two
// calls (its configuration changed), so it is asked for again.
template <typename Query>
int query_sized(std::vector<uint64_t>& buffer, std::string& error, Query query)
{
	const DWORD rc = orv_read_growing_table<DWORD>(buffer, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER),
			[&](void* data, DWORD* size)
			{
				return 0 != query(static_cast<BYTE*>(data), *size, size) ? static_cast<DWORD>(ERROR_SUCCESS) :
						GetLastError();
			});

	if (ERROR_SUCCESS != rc)
	{
		error = orv_system_error_text(rc);
		return FAIL;
	}

	return SUCCEED;
}

class win32_service : public orv_service
{
public:
	explicit win32_service(SC_HANDLE h) : handle_(h) {}

	int state(uint32_t& state) override
	{
		SERVICE_STATUS status{};

		// QueryServiceStatus gives 0 on failure, with the last error set.
		if (0 == QueryServiceStatus(handle_.get(), &status))
			return FAIL;

		state = status.dwCurrentState;
		return SUCCEED;
	}

	int config(orv_service_config& config, std::string& error) override
	{
		std::vector<uint64_t> buffer;
		const SC_HANDLE h = handle_.get();

		if (SUCCEED != query_sized(buffer, error, [h](BYTE* p, DWORD size, DWORD* needed) {
				return QueryServiceConfigW(h, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(p), size, needed);
			}))
		{
			return FAIL;
		}

		const auto* qsc = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(buffer.data());

		config.display_name = text_or_empty(qsc->lpDisplayName);
		config.path = text_or_empty(qsc->lpBinaryPathName);
		config.user = text_or_empty(qsc->lpServiceStartName);
		config.start_type = qsc->dwStartType;
		config.delayed = false;

		if (SERVICE_AUTO_START == qsc->dwStartType)
		{
			// Unreadable (as under some systems) counts as not delayed.
			SERVICE_DELAYED_AUTO_START_INFO delayed{};
			DWORD needed = 0;

			if (0 != QueryServiceConfig2W(h, SERVICE_CONFIG_DELAYED_AUTO_START_INFO,
						 reinterpret_cast<BYTE*>(&delayed), sizeof(delayed), &needed))
			{
				config.delayed = 0 != delayed.fDelayedAutostart;
			}
		}

		return SUCCEED;
	}

	int description(std::string& description, std::string& error) override
	{
		std::vector<uint64_t> buffer;
		const SC_HANDLE h = handle_.get();

		if (SUCCEED != query_sized(buffer, error, [h](BYTE* p, DWORD size, DWORD* needed) {
				return QueryServiceConfig2W(h, SERVICE_CONFIG_DESCRIPTION, p, size, needed);
			}))
		{
			return FAIL;
		}

		description = text_or_empty(reinterpret_cast<const SERVICE_DESCRIPTIONW*>(buffer.data())->lpDescription);
		return SUCCEED;
	}

private:
	unique_sc handle_;
};

class win32_service_manager : public orv_service_manager
{
public:
	explicit win32_service_manager(SC_HANDLE h) : handle_(h) {}

	std::unique_ptr<orv_service> open(const std::string& name) override
	{
		const SC_HANDLE h = OpenServiceW(handle_.get(), orv_utf8_to_wide(name).c_str(),
				SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);

		if (nullptr == h)
			return nullptr;

		return std::make_unique<win32_service>(h);
	}

	std::optional<std::string> key_name(const std::string& display_name) override
	{
		wchar_t name[KEY_NAME_CHARS];
		DWORD size = KEY_NAME_CHARS;

		// The size is in characters; a service's key name is at most 256 of
		// them, so the buffer always holds it with its NUL.
		if (0 == GetServiceKeyNameW(handle_.get(), orv_utf8_to_wide(display_name).c_str(), name, &size))
			return std::nullopt;

		return orv_wide_to_utf8(name);
	}

	int enumerate(std::vector<orv_service_entry>& entries, std::string& error) override
	{
		std::vector<uint64_t> buffer;
		DWORD size = 0, needed = 0, count = 0, resume = 0;

		for (;;)
		{
			// FALSE with ERROR_MORE_DATA: the buffer held count entries, the
			// rest needs the bytes given, from the resume handle on.
			const BOOL done = EnumServicesStatusExW(handle_.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32,
					SERVICE_STATE_ALL, reinterpret_cast<BYTE*>(buffer.data()), size, &needed, &count, &resume,
					nullptr);
			const DWORD rc = 0 != done ? ERROR_SUCCESS : GetLastError();

			if (ERROR_SUCCESS != rc && ERROR_MORE_DATA != rc)
			{
				error = orv_system_error_text(rc);
				return FAIL;
			}

			const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());

			for (DWORD i = 0; i < count; i++)
			{
				entries.push_back({text_or_empty(services[i].lpServiceName),
						text_or_empty(services[i].lpDisplayName),
						services[i].ServiceStatusProcess.dwCurrentState});
			}

			if (ERROR_SUCCESS == rc)
				return SUCCEED;

			// More data: grow to what the system asks for and go on from resume.
			size = needed;
			buffer.assign(size / sizeof(uint64_t) + 1, 0);
		}
	}

private:
	unique_sc handle_;
};

class win32_services : public orv_service_source
{
public:
	std::unique_ptr<orv_service_manager> open_manager() override
	{
		// GENERIC_READ lets the manager enumerate; OpenSCManagerW gives NULL
		// on failure.
		const SC_HANDLE h = OpenSCManagerW(nullptr, nullptr, GENERIC_READ);

		if (nullptr == h)
			return nullptr;

		return std::make_unique<win32_service_manager>(h);
	}
};

}  // namespace

orv_service_source& orv_win32_service_source()
{
	static win32_services source;
	return source;
}
