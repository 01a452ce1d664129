// Which implementation of the performance data helper is in use.
#include "orv_pdh.h"

#include <atomic>

namespace
{
std::atomic<orv_pdh*> installed{nullptr};
}  // namespace

orv_pdh& orv_pdh_api()
{
	orv_pdh* pdh = installed.load();
	return nullptr != pdh ? *pdh : orv_pdh_system();
}

void orv_pdh_install(orv_pdh* pdh)
{
	installed.store(pdh);
}
