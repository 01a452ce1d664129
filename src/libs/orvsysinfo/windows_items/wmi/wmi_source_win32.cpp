// WMI queries over COM, and the calls that make COM ready in a thread.
#include "../win32_sources.h"

#include "orvcommon.h"
#include "orvlog.h"

#include <windows.h>
#include <oleauto.h>
#include <wbemidl.h>

namespace
{

// Holds one COM interface pointer and releases it.
template <typename T>
class com_ptr
{
public:
	com_ptr() = default;
	~com_ptr()
	{
		if (nullptr != p_)
			p_->Release();
	}
	com_ptr(const com_ptr&) = delete;
	com_ptr& operator=(const com_ptr&) = delete;

	T* operator->() const { return p_; }
	T* get() const { return p_; }
	T** out() { return &p_; }

private:
	T* p_ = nullptr;
};

class unique_bstr
{
public:
	explicit unique_bstr(const std::wstring& text) : b_(SysAllocString(text.c_str())) {}
	~unique_bstr() { SysFreeString(b_); }
	unique_bstr(const unique_bstr&) = delete;
	unique_bstr& operator=(const unique_bstr&) = delete;

	BSTR get() const { return b_; }

private:
	BSTR b_;
};

class unique_variant
{
public:
	unique_variant() { VariantInit(&v_); }
	~unique_variant() { VariantClear(&v_); }
	unique_variant(const unique_variant&) = delete;
	unique_variant& operator=(const unique_variant&) = delete;

	VARIANT* get() { return &v_; }

private:
	VARIANT v_;
};

// One property value for the portable conversion: the system's own
// conversions of the variant.
class variant_value : public orv_wmi_variant
{
public:
	explicit variant_value(VARIANT* value) : value_(value) {}

	uint16_t type() const override { return value_->vt; }

	bool to_i8(int64_t& out) override
	{
		unique_variant converted;

		if (FAILED(VariantChangeType(converted.get(), value_, 0, VT_I8)))
			return false;

		out = converted.get()->llVal;
		return true;
	}

	bool to_r8(double& out) override
	{
		unique_variant converted;

		if (FAILED(VariantChangeType(converted.get(), value_, 0, VT_R8)))
			return false;

		out = converted.get()->dblVal;
		return true;
	}

	bool to_text(std::string& out) override
	{
		unique_variant text;

		// Booleans read "True" and "False".
		if (FAILED(VariantChangeType(text.get(), value_, VARIANT_ALPHABOOL, VT_BSTR)))
			return false;

		out = orv_wide_to_utf8(std::wstring_view(text.get()->bstrVal, SysStringLen(text.get()->bstrVal)));
		return true;
	}

private:
	VARIANT* value_;
};

class win32_wmi : public orv_wmi_source
{
public:
	orv_wmi_value first_value(const std::string& wmi_namespace, const std::string& query,
			orv_wmi_form form) override
	{
		com_ptr<IWbemLocator> locator;

		if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
					reinterpret_cast<void**>(locator.out()))))
		{
			orv_log(LOG_LEVEL_DEBUG, "cannot obtain WMI locator service");
			return {};
		}

		com_ptr<IWbemServices> services;
		const unique_bstr ns(orv_utf8_to_wide(wmi_namespace));

		if (FAILED(locator->ConnectServer(ns.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
					services.out())))
		{
			orv_log(LOG_LEVEL_DEBUG, "cannot obtain %s WMI service", wmi_namespace.c_str());
			return {};
		}

		if (FAILED(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
					RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
		{
			orv_log(LOG_LEVEL_DEBUG, "cannot set IWbemServices proxy");
			return {};
		}

		com_ptr<IEnumWbemClassObject> results;
		const unique_bstr language(L"WQL"), text(orv_utf8_to_wide(query));

		if (FAILED(services->ExecQuery(language.get(), text.get(),
					WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, results.out())))
		{
			orv_log(LOG_LEVEL_DEBUG, "failed to execute WMI query %s", query.c_str());
			return {};
		}

		orv_wmi_value value;
		bool first = true;

		for (;;)
		{
			com_ptr<IWbemClassObject> object;
			ULONG returned = 0;

			if (FAILED(results->Next(WBEM_INFINITE, 1, object.out(), &returned)) || 0 == returned)
				break;

			if (!first)
				continue;  // later objects are read and released unused

			first = false;

			if (FAILED(object->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY)))
			{
				orv_log(LOG_LEVEL_DEBUG, "cannot start WMI query result enumeration");
				continue;
			}

			unique_variant property;
			CIMTYPE cim_type = CIM_EMPTY;

			// The property's declared CIM type comes with its value: the
			// variant alone cannot tell a uint32 (carried as VT_I4) or a
			// 64-bit integer (carried as its decimal text in VT_BSTR).
			if (WBEM_S_NO_ERROR != object->Next(0, nullptr, property.get(), &cim_type, nullptr))
				continue;

			variant_value variant(property.get());
			value = orv_wmi_convert(variant, cim_type, form);
		}

		return value;
	}
};

class win32_com : public orv_com_api
{
public:
	int initialize() override
	{
		// S_FALSE: already initialised in this thread, counted all the same.
		return SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ? SUCCEED : FAIL;
	}

	orv_com_security set_default_security() override
	{
		const HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
				RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);

		if (SUCCEEDED(hr))
			return orv_com_security::set;

		return RPC_E_TOO_LATE == hr ? orv_com_security::already_set : orv_com_security::failed;
	}

	void uninitialize() override { CoUninitialize(); }
};

}  // namespace

orv_wmi_source& orv_win32_wmi_source()
{
	static win32_wmi source;
	return source;
}

orv_com_api& orv_win32_com_api()
{
	static win32_com api;
	return api;
}
