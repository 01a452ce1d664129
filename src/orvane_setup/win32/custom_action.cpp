// The installer's own steps, in a DLL that the .msi carries in its Binary
// table:
//
//   OrvPrepareConfig  immediate, before anything is installed: reads the
//                     public properties, applies them to the configuration
//                     that is there (or to the package's own), and has the
//                     agent check the result, so that a value the agent would
//                     refuse fails the installation with the agent's message
//                     before any file or the service is touched;
//   OrvApplyConfig    deferred, as SYSTEM, after the files are in place:
//                     writes the key file and the configuration, restarts a
//                     running service that must read them, and sets the
//                     firewall rule when asked;
//   OrvForgetConfig   immediate, once the deferred step is scheduled: drops
//                     the property that carried its data;
//   OrvRemoveFirewall deferred, on removal: takes the rule away.
//
// A deferred step cannot read properties; the immediate one hands it what
// it needs as its CustomActionData. The package lists that data and the key
// property in MsiHiddenProperties, and the deferred step hides its target,
// so that the key never reaches the installer's log.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "config_edit.h"
#include "orvcommon.h"
#include "setup_run.h"

namespace
{
using setup_win32::run_program;
using setup_win32::system_error_text;
using setup_win32::utf8;
using setup_win32::wide;
using setup_win32::win_handle;

constexpr const wchar_t* service_name = L"Orvane Agent";
constexpr const wchar_t* firewall_rule = L"Orvane Agent";
constexpr const char* conf_name = "orvane_duvure.conf";
constexpr const char* psk_name = "orvane_duvure.psk";
constexpr const wchar_t* agent_binary = L"OrvAgentExe";
constexpr DWORD program_deadline_ms = 60000;

// The fields of the deferred step's data, in order.
enum data_field
{
	FIELD_FOLDER,
	FIELD_CONF_CHANGED,
	FIELD_CONF_TEXT,
	FIELD_PSK_PATH,
	FIELD_PSK_VALUE,
	FIELD_FIREWALL,
	FIELD_PORT,
	FIELD_REMOTE,
	FIELD_COUNT
};

struct msi_handle
{
	MSIHANDLE handle = 0;

	msi_handle() = default;
	explicit msi_handle(MSIHANDLE h) : handle(h) {}
	msi_handle(const msi_handle&) = delete;
	msi_handle& operator=(const msi_handle&) = delete;
	~msi_handle()
	{
		if (0 != handle)
			MsiCloseHandle(handle);
	}
};

struct service_handle
{
	SC_HANDLE handle = nullptr;

	explicit service_handle(SC_HANDLE h) : handle(h) {}
	service_handle(const service_handle&) = delete;
	service_handle& operator=(const service_handle&) = delete;
	~service_handle()
	{
		if (nullptr != handle)
			CloseServiceHandle(handle);
	}
};

// MsiGetProperty takes the buffer's size with room for the terminating NUL,
// gives the length without it, and asks for a larger buffer with
// ERROR_MORE_DATA (the length then being what the value needs, NUL left out).
std::string property(MSIHANDLE install, const wchar_t* name)
{
	std::wstring value(64, L'\0');
	DWORD length = static_cast<DWORD>(value.size());
	UINT status = MsiGetPropertyW(install, name, value.data(), &length);

	if (ERROR_MORE_DATA == status)
	{
		value.resize(static_cast<size_t>(length) + 1);
		length = static_cast<DWORD>(value.size());
		status = MsiGetPropertyW(install, name, value.data(), &length);
	}

	if (ERROR_SUCCESS != status)
		return std::string();

	value.resize(length);
	return utf8(value);
}

// Lines for the installer's log (INSTALLMESSAGE_INFO) and for the user
// (INSTALLMESSAGE_ERROR, which a silent installation writes to the log).
void message(MSIHANDLE install, INSTALLMESSAGE kind, const std::string& text)
{
	// MsiCreateRecord gives 0 when it cannot make the record; the calls on a
	// 0 handle then fail with ERROR_INVALID_HANDLE and nothing is shown.
	msi_handle record(MsiCreateRecord(1));

	MsiRecordSetStringW(record.handle, 0, L"[1]");
	MsiRecordSetStringW(record.handle, 1, wide(text).c_str());
	MsiProcessMessage(install, kind, record.handle);
}

UINT fail(MSIHANDLE install, const std::string& text)
{
	message(install, INSTALLMESSAGE_ERROR, text);
	return ERROR_INSTALL_FAILURE;
}

// The whole file, or the system's error code in error: a file that cannot be
// read to its end is never taken for a shorter one.
int read_file(const std::string& path, std::string& text, bool& exists, DWORD& error)
{
	// CreateFileW fails with INVALID_HANDLE_VALUE (not NULL), and the last
	// error tells a missing file or folder from a refused one.
	win_handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
			FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));

	text.clear();
	error = ERROR_SUCCESS;
	exists = nullptr != file.handle;

	if (!exists)
	{
		error = GetLastError();

		if (ERROR_FILE_NOT_FOUND != error && ERROR_PATH_NOT_FOUND != error)
			return FAIL;

		error = ERROR_SUCCESS;
		return SUCCEED;
	}

	char buffer[8192];
	DWORD got = 0;

	// A synchronous ReadFile of a file reports its end as success with 0
	// bytes; FALSE is a failed read (a locked region, a lost network drive),
	// not the end.
	for (;;)
	{
		if (!ReadFile(file.handle, buffer, sizeof(buffer), &got, nullptr))
		{
			error = GetLastError();
			text.clear();
			return FAIL;
		}

		if (0 == got)
			return SUCCEED;

		text.append(buffer, got);
	}
}

// The text goes to a file beside the target that then replaces it, so that
// the target is either the old text or the new one, never a part. The new
// file's security comes with it (MoveFileEx keeps the moved file's
// descriptor).
int write_file(const std::string& path, const std::string& text, SECURITY_ATTRIBUTES* security,
		std::string& error)
{
	const std::wstring target = wide(path), partial = target + L".partial";
	bool written_whole = false;
	DWORD write_error = 0;

	{
		// CreateFileW fails with INVALID_HANDLE_VALUE, kept as NULL, the last error set.
		win_handle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, security, CREATE_ALWAYS,
				FILE_ATTRIBUTE_NORMAL, nullptr));

		if (nullptr == file.handle)
		{
			error = "cannot write \"" + path + "\": " + system_error_text(GetLastError());
			return FAIL;
		}

		DWORD written = 0;

		written_whole = (text.empty() || (WriteFile(file.handle, text.data(), static_cast<DWORD>(text.size()),
				&written, nullptr) && written == text.size())) && FlushFileBuffers(file.handle);
		write_error = GetLastError();
	}

	if (!written_whole)
	{
		error = "cannot write \"" + path + "\": " + system_error_text(write_error);
		DeleteFileW(partial.c_str());
		return FAIL;
	}

	if (!MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
	{
		error = "cannot replace \"" + path + "\": " + system_error_text(GetLastError());
		DeleteFileW(partial.c_str());
		return FAIL;
	}

	return SUCCEED;
}

// GetTempPathW and GetSystemDirectoryW answer alike: the length without the
// terminating NUL when the path fit the buffer, the size it needs (NUL
// included) when it did not, and 0 on failure, the last error telling why.
template <typename Call>
bool system_folder(Call call, std::wstring& folder)
{
	std::wstring buffer(MAX_PATH + 1, L'\0');

	// The path can grow between two calls: a bounded number of tries.
	for (int attempt = 0; attempt < 4; attempt++)
	{
		const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));

		if (0 == length)
			return false;

		if (length < buffer.size())
		{
			buffer.resize(length);
			folder = std::move(buffer);
			return true;
		}

		buffer.assign(length, L'\0');
	}

	SetLastError(ERROR_INSUFFICIENT_BUFFER);
	return false;
}

std::wstring quoted(const std::string& text)
{
	return L"\"" + wide(text) + L"\"";
}

std::string without_line_ends(std::string text)
{
	while (!text.empty() && ('\r' == text.back() || '\n' == text.back()))
		text.pop_back();

	size_t at;

	while (std::string::npos != (at = text.find("\r\n")))
		text.replace(at, 2, "\n");

	return text;
}

// The agent of this package, taken from the package itself, since at the
// first installation there is no other.
int extract_agent(MSIHANDLE install, const std::string& path, std::string& error)
{
	msi_handle database(MsiGetActiveDatabase(install)), view, record;
	std::wstring query = std::wstring(L"SELECT `Data` FROM `Binary` WHERE `Name` = '") + agent_binary + L"'";

	if (0 == database.handle || ERROR_SUCCESS != MsiDatabaseOpenViewW(database.handle, query.c_str(),
			&view.handle) || ERROR_SUCCESS != MsiViewExecute(view.handle, 0) ||
			ERROR_SUCCESS != MsiViewFetch(view.handle, &record.handle))
	{
		error = "the package holds no agent to check the configuration with";
		return FAIL;
	}

	std::string data;
	char buffer[65536];

	// MsiRecordReadStream fills the buffer and goes on from there at the next
	// call; the size it gives back is what it transferred, and a buffer that
	// is not filled is the end of the stream.
	while (true)
	{
		DWORD size = sizeof(buffer);

		if (ERROR_SUCCESS != MsiRecordReadStream(record.handle, 1, buffer, &size))
		{
			error = "cannot read the package's agent";
			return FAIL;
		}

		data.append(buffer, size);

		if (size < sizeof(buffer))
			break;
	}

	return write_file(path, data, nullptr, error);
}

// Runs the agent's own check of a configuration (-t, which reads the whole
// file as the service would), so that what it refuses is refused here with
// its words. The candidate sits in a folder of its own under the
// installer's temporary folder; the message names the real file instead.
int check_configuration(MSIHANDLE install, const std::string& text, const std::string& real_path,
		const std::string& directory, std::string& error)
{
	std::string temp = property(install, L"TempFolder");

	if (temp.empty())
	{
		std::wstring system_temp;

		// Without a folder the candidate would land in the working directory.
		// A deferred step runs as SYSTEM in session 0, where GetTempPathW
		// names the system's own temporary folder, not a user's.
		if (!system_folder([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); }, system_temp))
		{
			error = "cannot find the temporary folder: " + system_error_text(GetLastError());
			return FAIL;
		}

		temp = utf8(system_temp);
	}

	if (!temp.empty() && '\\' != temp.back())
		temp += '\\';

	const std::string folder = temp + "orvane-setup-" + std::to_string(GetCurrentProcessId()) + "-" +
			std::to_string(GetTickCount64());

	if (!CreateDirectoryW(wide(folder).c_str(), nullptr))
	{
		error = "cannot create \"" + folder + "\": " + system_error_text(GetLastError());
		return FAIL;
	}

	const std::string agent = folder + "\\orvane_duvure.exe", candidate = folder + "\\" + conf_name;
	int result = FAIL;

	if (SUCCEED == extract_agent(install, agent, error) && SUCCEED == write_file(candidate, text, nullptr, error))
	{
		std::string output;
		DWORD exit_code = 1;
		const std::wstring command = quoted(agent) + L" -c " + quoted(candidate) + L" -t agent.ping";

		if (SUCCEED == run_program(command, wide(directory), program_deadline_ms, output, exit_code, error))
		{
			if (0 == exit_code)
				result = SUCCEED;
			else
			{
				for (size_t at; std::string::npos != (at = output.find(candidate));)
					output.replace(at, candidate.size(), real_path);

				error = without_line_ends(output);

				if (error.empty())
					error = "the agent refused the configuration \"" + real_path + "\"";
			}
		}
	}

	DeleteFileW(wide(agent).c_str());
	DeleteFileW(wide(candidate).c_str());
	RemoveDirectoryW(wide(folder).c_str());
	return result;
}

std::string with_backslash(std::string folder)
{
	if (!folder.empty() && '\\' != folder.back())
		folder += '\\';

	return folder;
}

// Only SYSTEM and the Administrators may read the key file; the descriptor
// is protected, so that the folder's permissions do not widen it.
int write_key_file(const std::string& path, const std::string& key, std::string& error)
{
	PSECURITY_DESCRIPTOR descriptor = nullptr;

	// The descriptor the conversion allocates is freed with LocalFree.
	if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1,
			&descriptor, nullptr))
	{
		error = "cannot build the key file's permissions: " + system_error_text(GetLastError());
		return FAIL;
	}

	SECURITY_ATTRIBUTES security = {sizeof(security), descriptor, FALSE};
	const int result = write_file(path, key + "\r\n", &security, error);

	LocalFree(descriptor);
	return result;
}

// Stop and start again a service that runs with the old configuration.
// At the first installation and on an upgrade it is not running here: the
// installer starts it after this step.
int restart_running_service(MSIHANDLE install, std::string& error)
{
	// OpenSCManagerW and OpenServiceW give NULL on failure. No manager or no
	// service here means nothing runs with the old configuration.
	service_handle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));

	if (nullptr == manager.handle)
		return SUCCEED;

	service_handle service(OpenServiceW(manager.handle, service_name, SERVICE_QUERY_STATUS | SERVICE_STOP |
			SERVICE_START));
	SERVICE_STATUS status = {};

	if (nullptr == service.handle || !QueryServiceStatus(service.handle, &status) ||
			SERVICE_RUNNING != status.dwCurrentState)
	{
		return SUCCEED;
	}

	message(install, INSTALLMESSAGE_INFO, "Orvane setup: restarting the service to read its new configuration");

	// ControlService gives FALSE with ERROR_SERVICE_NOT_ACTIVE for a service
	// that stopped meanwhile, and with ERROR_SERVICE_CANNOT_ACCEPT_CTRL for one
	// already stopping: both head for the state this step wants, which the
	// wait below sees.
	if (!ControlService(service.handle, SERVICE_CONTROL_STOP, &status))
	{
		const DWORD code = GetLastError();

		if (ERROR_SERVICE_NOT_ACTIVE != code && ERROR_SERVICE_CANNOT_ACCEPT_CTRL != code)
		{
			error = "cannot stop the service: " + system_error_text(code);
			return FAIL;
		}
	}

	const ULONGLONG deadline = GetTickCount64() + program_deadline_ms;

	while (QueryServiceStatus(service.handle, &status) && SERVICE_STOPPED != status.dwCurrentState)
	{
		if (GetTickCount64() > deadline)
		{
			error = "the service did not stop";
			return FAIL;
		}

		Sleep(200);
	}

	if (!StartServiceW(service.handle, 0, nullptr))
	{
		error = "cannot start the service: " + system_error_text(GetLastError());
		return FAIL;
	}

	return SUCCEED;
}

// The firewall's tool by its full path in the system directory, never
// through the search path.
int netsh(std::wstring& path, std::string& error)
{
	std::wstring folder;

	if (!system_folder([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); }, folder))
	{
		error = "cannot find the system directory: " + system_error_text(GetLastError());
		return FAIL;
	}

	path = quoted(utf8(folder) + "\\netsh.exe");
	return SUCCEED;
}

int run_logged(MSIHANDLE install, const std::wstring& command, DWORD& exit_code, std::string& error)
{
	std::string output;

	message(install, INSTALLMESSAGE_INFO, "Orvane setup: running " + utf8(command));

	if (SUCCEED != run_program(command, std::wstring(), program_deadline_ms, output, exit_code, error))
		return FAIL;

	if (0 != exit_code)
		error = without_line_ends(output);

	return SUCCEED;
}

std::wstring firewall_delete_command(const std::wstring& tool)
{
	return tool + L" advfirewall firewall delete rule name=" + L"\"" + firewall_rule + L"\"";
}

int set_firewall_rule(MSIHANDLE install, const std::string& folder, const std::string& port,
		const std::string& remote, std::string& error)
{
	DWORD exit_code = 0;
	std::string ignored;
	std::wstring tool;

	if (SUCCEED != netsh(tool, error))
		return FAIL;

	// A rule from an earlier run goes first, so that there is one.
	run_logged(install, firewall_delete_command(tool), exit_code, ignored);

	std::wstring command = tool + L" advfirewall firewall add rule name=\"" + firewall_rule +
			L"\" dir=in action=allow enable=yes profile=any protocol=TCP localport=" + wide(port) + L" program=" +
			quoted(folder + "bin\\orvane_duvure.exe");

	if (!remote.empty())
		command += L" remoteip=" + wide(remote);
	else
	{
		message(install, INSTALLMESSAGE_INFO, "Orvane setup: Server names no address, so the firewall rule"
				" admits every remote address");
	}

	if (SUCCEED != run_logged(install, command, exit_code, error))
		return FAIL;

	if (0 != exit_code)
	{
		error = "cannot add the firewall rule: " + error;
		return FAIL;
	}

	return SUCCEED;
}
}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall OrvPrepareConfig(MSIHANDLE install)
{
	const std::string folder = with_backslash(property(install, L"INSTALLFOLDER"));
	const std::string conf_path = folder + conf_name;
	std::vector<setup_parameter> parameters;
	std::string error;

	for (const setup_property& row : setup_properties())
	{
		std::string value = property(install, wide(row.property).c_str());

		if (value.empty())
			continue;

		setup_parameter parameter = {row.parameter, std::move(value)};

		if (SUCCEED != setup_check_value(parameter, error))
			return fail(install, error);

		parameters.push_back(std::move(parameter));
	}

	// A key given as a value goes into a file of its own, which the
	// configuration then names; the key itself is never in the file.
	const std::string psk_value = property(install, L"TLSPSKVALUE");
	std::string psk_path;

	if (!psk_value.empty())
	{
		psk_path = property(install, L"TLSPSKFILE");

		if (psk_path.empty())
		{
			psk_path = folder + psk_name;
			parameters.push_back({"TLSPSKFile", psk_path});
		}
	}

	std::string old_text;
	bool exists = false;
	DWORD read_error = ERROR_SUCCESS;

	if (SUCCEED != read_file(conf_path, old_text, exists, read_error))
		return fail(install, "cannot read \"" + conf_path + "\": " + system_error_text(read_error));

	if (!exists)
		old_text = setup_default_configuration();

	const std::string new_text = setup_apply_parameters(old_text, parameters);
	const bool changed = new_text != old_text;

	if (changed)
	{
		const std::string directory = exists ? folder : std::string();

		if (SUCCEED != check_configuration(install, new_text, conf_path, directory, error))
			return fail(install, error);
	}

	const bool firewall = "1" == property(install, L"FIREWALL");
	std::string port = "10050", remote;

	if (firewall)
	{
		if (auto value = setup_parameter_value(new_text, "ListenPort"))
			port = *value;

		if (auto value = setup_parameter_value(new_text, "Server"))
			remote = setup_numeric_servers(*value);
	}

	std::vector<std::string> fields(FIELD_COUNT);

	fields[FIELD_FOLDER] = folder;
	fields[FIELD_CONF_CHANGED] = changed ? "1" : "0";
	fields[FIELD_CONF_TEXT] = changed ? new_text : std::string();
	fields[FIELD_PSK_PATH] = psk_path;
	fields[FIELD_PSK_VALUE] = psk_value;
	fields[FIELD_FIREWALL] = firewall ? "1" : "0";
	fields[FIELD_PORT] = port;
	fields[FIELD_REMOTE] = remote;

	if (ERROR_SUCCESS != MsiSetPropertyW(install, L"OrvApplyConfig", wide(setup_encode_fields(fields)).c_str()))
		return fail(install, "cannot hand the configuration to the installation");

	// The key is in the deferred step's data now; no property holds it
	// longer than needed.
	if (!psk_value.empty())
		MsiSetPropertyW(install, L"TLSPSKVALUE", L"");

	return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall OrvApplyConfig(MSIHANDLE install)
{
	std::vector<std::string> fields;
	std::string error;

	if (SUCCEED != setup_decode_fields(property(install, L"CustomActionData"), fields, error) ||
			FIELD_COUNT != fields.size())
	{
		return fail(install, "Orvane setup: " + (error.empty() ? std::string("incomplete installer data") : error));
	}

	const std::string& folder = fields[FIELD_FOLDER];

	if (!fields[FIELD_PSK_VALUE].empty() && SUCCEED != write_key_file(fields[FIELD_PSK_PATH],
			fields[FIELD_PSK_VALUE], error))
	{
		return fail(install, error);
	}

	if ("1" == fields[FIELD_CONF_CHANGED])
	{
		if (SUCCEED != write_file(folder + conf_name, fields[FIELD_CONF_TEXT], nullptr, error))
			return fail(install, error);

		message(install, INSTALLMESSAGE_INFO, "Orvane setup: wrote " + folder + conf_name);
	}

	if (("1" == fields[FIELD_CONF_CHANGED] || !fields[FIELD_PSK_VALUE].empty()) &&
			SUCCEED != restart_running_service(install, error))
	{
		return fail(install, error);
	}

	if ("1" == fields[FIELD_FIREWALL] && SUCCEED != set_firewall_rule(install, folder, fields[FIELD_PORT],
			fields[FIELD_REMOTE], error))
	{
		return fail(install, error);
	}

	return ERROR_SUCCESS;
}

// The deferred step took its data when it was scheduled; the property that
// carried it, key and all, goes.
extern "C" __declspec(dllexport) UINT __stdcall OrvForgetConfig(MSIHANDLE install)
{
	MsiSetPropertyW(install, L"OrvApplyConfig", L"");
	return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall OrvRemoveFirewall(MSIHANDLE install)
{
	DWORD exit_code = 0;
	std::string error;
	std::wstring tool;

	// No rule to remove (netsh then ends with 1) is not a failure of the
	// removal, nor is a tool that cannot be found.
	if (SUCCEED != netsh(tool, error))
	{
		message(install, INSTALLMESSAGE_INFO, "Orvane setup: " + error);
		return ERROR_SUCCESS;
	}

	run_logged(install, firewall_delete_command(tool), exit_code, error);
	return ERROR_SUCCESS;
}
