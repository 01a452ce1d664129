// The version and revision that the agent's banners name.
#ifndef ORVANE_AGENT_AGENT_VERSION_H
#define ORVANE_AGENT_AGENT_VERSION_H

constexpr const char* ORV_AGENT_VERSION = "3.0.31-4";
constexpr const char* ORV_AGENT_REVISION = "3e15255cda";

#endif
