// The service platform on the real service control manager and registry.
#include "service_platform_win32.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "orvcommon.h"
#include "orvlog.h"
#include "orvsys.h"

namespace
{
// Carries out the service tasks' requests through the service control manager and the registry. A
// connection yields a manager, which creates or opens services, and each object owns its handle,
// which closes with it. Names and paths arrive as UTF-8 and are widened for the system calls.
// Service calls leave their error in GetLastError while registry calls return it, so the two reach
// the error text by different routes. The event source methods need no connection.
constexpr const wchar_t* event_log_key = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\System\\";
// The bits 1, 2 and 4 combine to 7, stored as a single DWORD.
constexpr DWORD types_supported = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

struct sc_handle_closer
{
	void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using unique_sc_handle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, sc_handle_closer>;

struct hkey_closer
{
	void operator()(HKEY key) const { RegCloseKey(key); }
};
using unique_hkey = std::unique_ptr<std::remove_pointer_t<HKEY>, hkey_closer>;

// Call this straight after the failing call, since any other system call may overwrite the
// thread's last error.
std::string last_error_text()
{
	return orv_system_error_text(GetLastError());
}

// Each handle carries the right for one kind of action: a service opened for start is refused when
// asked to stop.
DWORD access_right(service_access access)
{
	switch (access)
	{
		case service_access::remove:
			return DELETE;
		case service_access::start:
			return SERVICE_START;
		case service_access::stop:
			return SERVICE_STOP;
		case service_access::change_config:
		default:
			return SERVICE_CHANGE_CONFIG;
	}
}

class win32_service : public service_handle
{
public:
	explicit win32_service(unique_sc_handle handle) : handle_(std::move(handle)) {}

	int set_description(const std::string& text, std::string& error) override
	{
		// The description structure takes a non-const pointer, so the text needs a writable copy
		// that outlives the call.
		std::wstring wide = orv_utf8_to_wide(text);
		SERVICE_DESCRIPTIONW description{wide.data()};

		return report(ChangeServiceConfig2W(handle_.get(), SERVICE_CONFIG_DESCRIPTION, &description), error);
	}

	// DeleteService only marks a running service: it goes once stopped and
	// its handles are closed.
	int remove(std::string& error) override { return report(DeleteService(handle_.get()), error); }

	int start(std::string& error) override { return report(StartServiceW(handle_.get(), 0, nullptr), error); }

	int stop(std::string& error) override
	{
		// ControlService needs a status record to fill, even when the
		// caller wants none; FALSE with the last error on failure.
		SERVICE_STATUS status;

		return report(ControlService(handle_.get(), SERVICE_CONTROL_STOP, &status), error);
	}

private:
	static int report(BOOL ok, std::string& error)
	{
		if (0 != ok)
			return SUCCEED;

		error = last_error_text();
		return FAIL;
	}

	unique_sc_handle handle_;
};

class win32_manager : public service_manager
{
public:
	explicit win32_manager(unique_sc_handle handle) : handle_(std::move(handle)) {}

	int create(const service_definition& definition, bool& exists, std::string& error) override
	{
		const std::wstring name = orv_utf8_to_wide(definition.name);
		const std::wstring command_line = orv_utf8_to_wide(definition.command_line);
		// CreateServiceW gives NULL on failure; a name in use is
		// ERROR_SERVICE_EXISTS, one marked for deletion
		// ERROR_SERVICE_MARKED_FOR_DELETE.
		unique_sc_handle service(CreateServiceW(handle_.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
				SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command_line.c_str(),
				nullptr, nullptr, nullptr, nullptr, nullptr));

		if (nullptr != service)
			return SUCCEED;

		// Read once, because the code is used twice and building the text could change the last
		// error.
		const DWORD code = GetLastError();

		// Written only on failure, so after a success the caller's value stands.
		exists = ERROR_SERVICE_EXISTS == code;
		error = orv_system_error_text(code);

		return FAIL;
	}

	std::unique_ptr<service_handle> open(const std::string& name, service_access access,
			std::string& error) override
	{
		// The handle allows only the right asked for here (access denied for
		// any other action); OpenServiceW gives NULL on failure.
		unique_sc_handle service(OpenServiceW(handle_.get(), orv_utf8_to_wide(name).c_str(), access_right(access)));

		if (nullptr == service)
		{
			error = last_error_text();
			return nullptr;
		}

		return std::make_unique<win32_service>(std::move(service));
	}

private:
	unique_sc_handle handle_;
};

// The registry calls return their error code; they do not set the last
// error. A string's size is in bytes and counts its terminating NUL.
int set_value(HKEY key, const wchar_t* name, DWORD type, const void* data, size_t size, std::string& error)
{
	const LSTATUS rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));

	if (ERROR_SUCCESS == rc)
		return SUCCEED;

	error = orv_system_error_text(static_cast<unsigned long>(rc));
	return FAIL;
}

class win32_service_platform : public service_platform
{
public:
	std::unique_ptr<service_manager> connect(std::string& error) override
	{
		// GENERIC_WRITE lets the manager create services; connecting is
		// implied. OpenSCManagerW gives NULL on failure.
		unique_sc_handle manager(OpenSCManagerW(nullptr, nullptr, GENERIC_WRITE));

		if (nullptr == manager)
		{
			error = last_error_text();
			return nullptr;
		}

		return std::make_unique<win32_manager>(std::move(manager));
	}

	int add_event_source(const std::string& source, const std::string& message_file, std::string& error) override
	{
		const std::wstring path = event_log_key + orv_utf8_to_wide(source);
		HKEY raw = nullptr;
		// An existing key is opened rather than refused, so adding a source twice just rewrites
		// its values.
		const LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
				KEY_SET_VALUE, nullptr, &raw, nullptr);

		if (ERROR_SUCCESS != rc)
		{
			error = orv_system_error_text(static_cast<unsigned long>(rc));
			return FAIL;
		}

		unique_hkey key(raw);
		const std::wstring file = orv_utf8_to_wide(message_file);

		if (SUCCEED != set_value(key.get(), L"TypesSupported", REG_DWORD, &types_supported, sizeof(types_supported),
				error))
		{
			return FAIL;
		}

		// The size is in bytes and includes the terminator: 10 characters make (10 + 1) * 2 = 22.
		return set_value(key.get(), L"EventMessageFile", REG_EXPAND_SZ, file.c_str(),
				(file.size() + 1) * sizeof(wchar_t), error);
	}

	int remove_event_source(const std::string& source, std::string& error) override
	{
		const std::wstring path = event_log_key + orv_utf8_to_wide(source);
		// A key that does not exist counts as a failure here, with the reason in error.
		const LSTATUS rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());

		if (ERROR_SUCCESS == rc)
			return SUCCEED;

		error = orv_system_error_text(static_cast<unsigned long>(rc));
		return FAIL;
	}

	// The module's own path: the command line's ANSI form cannot carry a
	// folder name outside the ANSI code page.
	std::string program_path() override { return orv_program_file_path(); }

	std::string full_path(const std::string& path) override
	{
		const std::wstring wide = orv_utf8_to_wide(path);
		// Asked with no buffer, GetFullPathNameW gives the size it needs with
		// the NUL; filling, the length without it (0 on failure).
		const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);

		if (0 == size)
			return path;

		std::vector<wchar_t> buffer(size);
		const DWORD length = GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);

		// A length that reaches the size means the path outgrew the buffer between the calls, so
		// the path is returned as given.
		if (0 == length || size <= length)
			return path;

		return orv_wide_to_utf8(std::wstring_view(buffer.data(), length));
	}
};
}  // namespace

service_platform& win32_service_platform_instance()
{
	static win32_service_platform platform;
	return platform;
}
