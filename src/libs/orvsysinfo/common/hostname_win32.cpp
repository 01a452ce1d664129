// system.hostname on Windows: the NetBIOS computer name, or the host name
// that Winsock reports.
#include "hostname.h"

#include "orvlog.h"

#include <winsock2.h>
#include <windows.h>

namespace
{

// Computer names are at most 255 characters here.
constexpr DWORD COMPUTER_NAME_CHARS = 256;

// Pairs every successful WSAStartup with its WSACleanup.
class winsock_session
{
public:
	winsock_session() : rc_(WSAStartup(MAKEWORD(2, 2), &data_)) {}
	~winsock_session()
	{
		if (rc_ == 0)
			WSACleanup();
	}
	// A copy would call WSACleanup a second time for a single WSAStartup.
	winsock_session(const winsock_session&) = delete;
	winsock_session& operator=(const winsock_session&) = delete;

	int error() const { return rc_; }

private:
	// Must stay declared before rc_: members are initialised in this order, so data_ is cleared
	// first and then filled by the WSAStartup call that initialises rc_. The other way round, the
	// clearing would wipe what WSAStartup wrote.
	WSADATA data_{};
	int rc_;
};

}  // namespace

int orv_hostname_computer(orv_metric_result& result)
{
	wchar_t name[COMPUTER_NAME_CHARS];
	// Goes in as the buffer's capacity in characters, terminator included, and comes back as the
	// name's length without it, which is why it can serve as the length of the view below.
	DWORD size = COMPUTER_NAME_CHARS;

	if (GetComputerNameW(name, &size) == 0)
	{
		// GetLastError is read before anything else, since later calls may replace the thread's
		// error code.
		const std::string error = orv_system_error_text(GetLastError());
		orv_log(LOG_LEVEL_ERR, "GetComputerName() failed: %s", error.c_str());
		orv_result_set_msg(result, orv_format("Cannot obtain computer name: %s", error.c_str()));
		return METRIC_FAIL;
	}

	orv_result_set_str(result, orv_wide_to_utf8(std::wstring_view(name, size)));
	return METRIC_OK;
}

int orv_hostname_host(orv_metric_result& result)
{
	// Has to exist before gethostname, which fails until WSAStartup has succeeded. The destructor
	// ends the session on each return path, after the error text has been taken.
	winsock_session winsock;

	if (winsock.error() != 0)
	{
		// WSAStartup returns its error code directly; WSAGetLastError is not usable when the start
		// itself has failed.
		const std::string error = orv_system_error_text(static_cast<unsigned long>(winsock.error()));
		orv_log(LOG_LEVEL_ERR, "WSAStartup() failed: %s", error.c_str());
		orv_result_set_msg(result, orv_format("Cannot initialize Winsock DLL: %s", error.c_str()));
		return METRIC_FAIL;
	}

	char buffer[256];

	if (gethostname(buffer, sizeof(buffer)) != 0)
	{
		const std::string error = orv_system_error_text(static_cast<unsigned long>(WSAGetLastError()));
		orv_log(LOG_LEVEL_ERR, "gethostname() failed: %s", error.c_str());
		orv_result_set_msg(result, orv_format("Cannot obtain host name: %s", error.c_str()));
		return METRIC_FAIL;
	}

	buffer[sizeof(buffer) - 1] = '\0';
	orv_result_set_str(result, buffer);
	return METRIC_OK;
}
