// Test certificates made with the TLS library's writer.
#include "test_pki.h"

#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <mbedtls/x509_crt.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "orvsys.h"

namespace
{

namespace fs = std::filesystem;

// From the seed call on, the DRBG holds the address of entropy and draws on it again when it
// reseeds. An object must therefore stay where it was built, and is passed by reference.
struct random_source
{
	random_source()
	{
		mbedtls_entropy_init(&entropy);
		mbedtls_ctr_drbg_init(&drbg);
		check(mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0), "seed");
	}
	~random_source()
	{
		// Freed in the reverse order of set-up, since the DRBG refers to the entropy context.
		mbedtls_ctr_drbg_free(&drbg);
		mbedtls_entropy_free(&entropy);
	}

	// Turns a non-zero library result into an exception, so that set-up stops at the first failed
	// step. The text names the step and gives the code in decimal.
	static void check(int ret, const char* what)
	{
		if (0 != ret)
			throw std::runtime_error(std::string("test PKI: ") + what + " failed: " + std::to_string(ret));
	}

	mbedtls_entropy_context entropy;
	mbedtls_ctr_drbg_context drbg;
};

struct rsa_key
{
	explicit rsa_key(random_source& rng)
	{
		mbedtls_pk_init(&pk);
		// Must come before key generation: mbedtls_pk_rsa(pk) gives the RSA context that this call
		// allocates.
		random_source::check(mbedtls_pk_setup(&pk, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)), "pk_setup");
		random_source::check(mbedtls_rsa_gen_key(mbedtls_pk_rsa(pk), mbedtls_ctr_drbg_random, &rng.drbg, 2048,
				65537), "rsa_gen_key");
	}
	~rsa_key() { mbedtls_pk_free(&pk); }

	std::string pem()
	{
		unsigned char buf[16000];
		random_source::check(mbedtls_pk_write_key_pem(&pk, buf, sizeof(buf)), "write_key");
		// The writer ends the PEM text with a null byte, so the string stops there and not at the
		// end of buf.
		return reinterpret_cast<char*>(buf);
	}

	mbedtls_pk_context pk;
};

// Names are given in the writer's order (first component first), that is the
// reverse of how the product renders them.
std::string certificate(random_source& rng, rsa_key& subject_key, const char* subject, rsa_key& issuer_key,
		const char* issuer, int serial, bool is_ca)
{
	mbedtls_x509write_cert crt;
	mbedtls_mpi sn;
	unsigned char buf[8000];

	mbedtls_x509write_crt_init(&crt);
	mbedtls_mpi_init(&sn);
	// Basic constraints, set below, are an extension, and extensions need version 3.
	mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
	mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);
	mbedtls_x509write_crt_set_subject_key(&crt, &subject_key.pk);
	// This key signs; the subject key is only embedded. For the CA certificate make() passes the
	// same key and name twice, which makes it self-signed.
	mbedtls_x509write_crt_set_issuer_key(&crt, &issuer_key.pk);
	random_source::check(mbedtls_mpi_lset(&sn, serial), "serial");
	random_source::check(mbedtls_x509write_crt_set_serial(&crt, &sn), "set_serial");
	random_source::check(mbedtls_x509write_crt_set_subject_name(&crt, subject), "subject");
	random_source::check(mbedtls_x509write_crt_set_issuer_name(&crt, issuer), "issuer");
	random_source::check(mbedtls_x509write_crt_set_validity(&crt, "20200101000000", "20991231235959"), "validity");
	// The -1 leaves out the path length limit.
	random_source::check(mbedtls_x509write_crt_set_basic_constraints(&crt, is_ca ? 1 : 0, -1), "constraints");
	random_source::check(mbedtls_x509write_crt_pem(&crt, buf, sizeof(buf), mbedtls_ctr_drbg_random, &rng.drbg),
			"write_crt");
	mbedtls_mpi_free(&sn);
	mbedtls_x509write_crt_free(&crt);

	return reinterpret_cast<char*>(buf);
}

std::string write(const fs::path& dir, const char* name, const std::string& content)
{
	fs::path path = dir / name;
	// The temporary stream is closed at the end of this statement, so the content is in the file
	// before the path is returned.
	std::ofstream(path, std::ios::binary) << content;
	return path.string();
}

test_pki make()
{
	random_source rng;
	// The three leaf certificates share leaf_key, so one key file serves them all and only two RSA
	// keys are generated.
	rsa_key ca_key(rng), leaf_key(rng);
	test_pki pki;
	fs::path dir = fs::temp_directory_path() / ("orv_tls_pki_" + std::to_string(orv_process_id()));
	const char* ca = "C=LV,O=Example\\, Inc.,CN=Orvane Test CA";
	// The stranger certificate is signed with ca_key too; what sets it apart from the client
	// certificate is this issuer name and its serial number.
	const char* other_ca = "C=LV,O=Elsewhere,CN=Other CA";

	fs::create_directories(dir);
	pki.dir = dir.string();
	pki.ca_cert = write(dir, "ca.crt", certificate(rng, ca_key, ca, ca_key, ca, 1, true));
	pki.server_cert = write(dir, "server.crt", certificate(rng, leaf_key,
			"O=Example\\, Inc.,OU=Monitoring,CN=agent.example", ca_key, ca, 2, false));
	pki.client_cert = write(dir, "client.crt", certificate(rng, leaf_key, "O=Example\\, Inc.,CN=client.example",
			ca_key, ca, 3, false));
	pki.stranger_cert = write(dir, "stranger.crt", certificate(rng, leaf_key, "O=Example\\, Inc.,CN=client.example",
			ca_key, other_ca, 4, false));
	pki.server_key = pki.client_key = pki.stranger_key = write(dir, "leaf.key", leaf_key.pem());

	return pki;
}

// Removes the folder at the end of the process that made it (not in the
// children of death tests, which share it).
struct pki_holder
{
	test_pki pki = make();
	unsigned long owner = orv_process_id();

	~pki_holder()
	{
		std::error_code ec;

		// A forked child inherits owner with the parent's id, so the comparison fails there and
		// the folder stays. The error_code form keeps a failed removal from throwing out of a
		// destructor.
		if (orv_process_id() == owner)
			fs::remove_all(pki.dir, ec);
	}
};

}  // namespace

const test_pki& test_pki_files()
{
	// Built on the first call and destroyed at normal process exit; the returned reference is
	// valid until then.
	static const pki_holder holder;

	return holder.pki;
}
