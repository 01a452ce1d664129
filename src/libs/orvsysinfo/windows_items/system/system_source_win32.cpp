// The Windows version, the processor architecture and the time of day.
#include "../win32_sources.h"
#include "../netif/growing_table.h"

#include "orv_win32_functions.h"
#include "orvcommon.h"
#include "orvlog.h"

#include <sys/timeb.h>
#include <time.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace
{

constexpr char CURRENT_VERSION_KEY[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char PRODUCT_OPTIONS_KEY[] = "System\\CurrentControlSet\\Control\\ProductOptions";

struct key_closer
{
	void operator()(HKEY key) const { RegCloseKey(key); }
};
using unique_key = std::unique_ptr<std::remove_pointer_t<HKEY>, key_closer>;

unique_key open_key(const char* path)
{
	HKEY key = nullptr;

	// RegOpenKeyExW returns its error code; the key is closed with RegCloseKey.
	if (ERROR_SUCCESS != RegOpenKeyExW(HKEY_LOCAL_MACHINE, orv_utf8_to_wide(path).c_str(), 0, KEY_READ, &key))
	{
		orv_log(LOG_LEVEL_DEBUG, "failed to open registry key '%s'", path);
		return nullptr;
	}

	return unique_key(key);
}

std::optional<std::string> read_value(HKEY key, const char* name, bool log_missing = true)
{
	const std::wstring wide_name = orv_utf8_to_wide(name);
	std::vector<uint64_t> buffer;
	DWORD type = 0, got = 0;

	// RegQueryValueExW returns its error code (the last error is not set),
	// and ERROR_MORE_DATA with the size in bytes that the value needs when the
	// buffer is too small: the value may grow between two calls, so the read
	// is tried again with the size asked for.
	const LSTATUS rc = orv_read_growing_table<DWORD>(buffer, static_cast<LSTATUS>(ERROR_MORE_DATA),
			[&](void* data, DWORD* size)
			{
				const LSTATUS status = RegQueryValueExW(key, wide_name.c_str(), nullptr, &type,
						static_cast<BYTE*>(data), size);

				got = *size;
				return status;
			});

	if (ERROR_SUCCESS != rc || (REG_SZ != type && REG_EXPAND_SZ != type))
	{
		if (log_missing)
			orv_log(LOG_LEVEL_DEBUG, "failed to read registry value '%s'", name);
		return std::nullopt;
	}

	// The size counts the terminating NUL, if the value was stored with one:
	// the text ends at the first NUL or at the end of the data.
	const auto* text = reinterpret_cast<const wchar_t*>(buffer.data());

	return orv_wide_to_utf8(std::wstring_view(text, wcsnlen(text, got / sizeof(wchar_t))));
}

std::optional<orv_windows_version> look_up_version()
{
	const unique_key key = open_key(CURRENT_VERSION_KEY);

	if (nullptr == key)
		return std::nullopt;

	const std::optional<std::string> current = read_value(key.get(), "CurrentVersion");

	if (!current)
		return std::nullopt;

	orv_windows_version version;
	const size_t point = current->find('.');

	version.major = static_cast<unsigned>(std::strtoul(current->c_str(), nullptr, 10));
	version.minor = std::string::npos == point ? 0 : static_cast<unsigned>(std::strtoul(current->c_str() + point + 1, nullptr, 10));

	if (version.major < 6 || version.minor < 2)
	{
		OSVERSIONINFOEXW info{};
		info.dwOSVersionInfoSize = sizeof(info);

		if (0 == GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
			return std::nullopt;

		version.major = info.dwMajorVersion;
		version.minor = info.dwMinorVersion;
		version.build = info.dwBuildNumber;
		version.service_pack = orv_wide_to_utf8(info.szCSDVersion);
		return version;
	}

	version.service_pack = read_value(key.get(), "CSDVersion", false).value_or("");

	const std::optional<std::string> build = read_value(key.get(), "CurrentBuildNumber");

	if (!build)
		return std::nullopt;

	version.build = static_cast<unsigned>(std::strtoul(build->c_str(), nullptr, 10));

	// Its content is not used, but a system without it is not one we know.
	const unique_key options = open_key(PRODUCT_OPTIONS_KEY);

	if (nullptr == options || !read_value(options.get(), "ProductType"))
		return std::nullopt;

	return version;
}

void copy_time(const struct tm& t, orv_broken_time& out)
{
	out = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_yday};
}

class win32_system : public orv_system_source
{
public:
	int windows_version(orv_windows_version& version) override
	{
		// Read once and kept for the process.
		std::call_once(once_, [this] { version_ = look_up_version(); });

		if (!version_)
			return FAIL;

		version = *version_;
		return SUCCEED;
	}

	unsigned native_architecture() override
	{
		SYSTEM_INFO info{};

		if (const auto native = orv_win32().GetNativeSystemInfo)
			native(&info);
		else
			GetSystemInfo(&info);

		return info.wProcessorArchitecture;
	}

	int now(orv_time_now& now) override
	{
		struct __timeb64 tb{};
		struct tm local{}, utc{};

		if (0 != _ftime64_s(&tb) || 0 != _localtime64_s(&local, &tb.time) || 0 != _gmtime64_s(&utc, &tb.time))
			return FAIL;

		now.seconds = static_cast<uint64_t>(tb.time);
		now.milliseconds = tb.millitm;
		copy_time(local, now.local);
		copy_time(utc, now.utc);
		return SUCCEED;
	}

private:
	std::once_flag once_;
	std::optional<orv_windows_version> version_;
};

}  // namespace

orv_system_source& orv_win32_system_source()
{
	static win32_system source;
	return source;
}
