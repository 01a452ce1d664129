// Volume sizes and logical drives from the system.
#include "../win32_sources.h"

#include "orvcommon.h"

#include <windows.h>

namespace
{

class win32_volumes : public orv_volume_source
{
public:
	int space(const std::string& path, orv_volume_space& space) override
	{
		ULARGE_INTEGER free_to_caller{}, total{};

		if (0 == GetDiskFreeSpaceExW(orv_utf8_to_wide(path).c_str(), &free_to_caller, &total, nullptr))
			return FAIL;

		space = {total.QuadPart, free_to_caller.QuadPart};
		return SUCCEED;
	}

	orv_drive_list_status drive_roots(std::vector<std::string>& roots) override
	{
		const DWORD needed = GetLogicalDriveStringsW(0, nullptr);

		if (0 == needed)
			return orv_drive_list_status::no_size;

		std::wstring buffer(needed + 1, L'\0');
		const DWORD written = GetLogicalDriveStringsW(needed + 1, buffer.data());

		if (0 == written || written > needed + 1)
			return orv_drive_list_status::failed;

		// Roots follow one another, each with its NUL; an empty one ends the list.
		for (const wchar_t* p = buffer.c_str(); L'\0' != *p; p += wcslen(p) + 1)
			roots.push_back(orv_wide_to_utf8(p));

		return orv_drive_list_status::ok;
	}

	std::optional<std::string> fs_name(const std::string& root) override
	{
		wchar_t name[MAX_PATH + 1];

		if (0 == GetVolumeInformationW(orv_utf8_to_wide(root).c_str(), nullptr, 0, nullptr, nullptr, nullptr, name,
					 MAX_PATH + 1))
		{
			return std::nullopt;
		}

		return orv_wide_to_utf8(name);
	}

	unsigned drive_type(const std::string& root) override
	{
		return GetDriveTypeW(orv_utf8_to_wide(root).c_str());
	}
};

}  // namespace

orv_volume_source& orv_win32_volume_source()
{
	static win32_volumes source;
	return source;
}
