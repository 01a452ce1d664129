// The version and revision that the agent's banners name.
#ifndef ORVANE_AGENT_AGENT_VERSION_H
#define ORVANE_AGENT_AGENT_VERSION_H

#include "orv_version.h"

constexpr const char* ORV_AGENT_VERSION = ORV_PRODUCT_VERSION;
constexpr const char* ORV_AGENT_REVISION = ORV_REVISION;

#endif
