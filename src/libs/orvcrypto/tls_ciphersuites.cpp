// The cipher-suite lists: the library's supported suites in its own order,
// kept to AES-128 (CBC or GCM), not weak, usable with TLS 1.2, with the key
// exchanges of each list.
#include "tls_internal.h"

#include <mbedtls/ssl_ciphersuites.h>

#include <initializer_list>

namespace
{

// TLS 1.2 as the library numbers protocol versions.
constexpr int tls12_major = MBEDTLS_SSL_MAJOR_VERSION_3, tls12_minor = MBEDTLS_SSL_MINOR_VERSION_3;

bool allows_tls12(const mbedtls_ssl_ciphersuite_t& info)
{
	bool min_ok = info.min_major_ver < tls12_major ||
			(info.min_major_ver == tls12_major && info.min_minor_ver <= tls12_minor);
	bool max_ok = info.max_major_ver > tls12_major ||
			(info.max_major_ver == tls12_major && info.max_minor_ver >= tls12_minor);

	return min_ok && max_ok;
}

std::vector<int> filter(std::initializer_list<mbedtls_key_exchange_type_t> exchanges)
{
	std::vector<int> list;

	for (const int* id = mbedtls_ssl_list_ciphersuites(); 0 != *id; id++)
	{
		const mbedtls_ssl_ciphersuite_t* info = mbedtls_ssl_ciphersuite_from_id(*id);

		if (nullptr == info)
			continue;

		if (MBEDTLS_CIPHER_AES_128_CBC != info->cipher && MBEDTLS_CIPHER_AES_128_GCM != info->cipher)
			continue;

		if (0 != (info->flags & MBEDTLS_CIPHERSUITE_WEAK) || !allows_tls12(*info))
			continue;

		for (mbedtls_key_exchange_type_t exchange : exchanges)
		{
			if (exchange == info->key_exchange)
			{
				list.push_back(*id);
				break;
			}
		}
	}

	list.push_back(0);

	return list;
}

}  // namespace

std::vector<int> tls_cert_suites()
{
	return filter({MBEDTLS_KEY_EXCHANGE_RSA, MBEDTLS_KEY_EXCHANGE_ECDHE_RSA});
}

std::vector<int> tls_psk_suites()
{
	return filter({MBEDTLS_KEY_EXCHANGE_PSK, MBEDTLS_KEY_EXCHANGE_ECDHE_PSK});
}

std::vector<int> tls_cert_psk_suites()
{
	return filter({MBEDTLS_KEY_EXCHANGE_RSA, MBEDTLS_KEY_EXCHANGE_ECDHE_RSA, MBEDTLS_KEY_EXCHANGE_PSK,
			MBEDTLS_KEY_EXCHANGE_ECDHE_PSK});
}
