#pragma once
// Applies a resource policy for one test (a small budget, so that "just
// under the limit" is a small picture) and puts the machine's back after.
// Plain C++: the core tests use it too.
#include "workspace/core/ResourcePolicy.h"

#include <cstdint>

namespace testing_support {

class ScopedResourcePolicy {
public:
    explicit ScopedResourcePolicy(const workspace::ResourcePolicy& policy) { workspace::ApplyResourcePolicy(policy); }
    ~ScopedResourcePolicy() { workspace::ApplyResourcePolicy(workspace::MachineResourcePolicy()); }
    ScopedResourcePolicy(const ScopedResourcePolicy&) = delete;
    ScopedResourcePolicy& operator=(const ScopedResourcePolicy&) = delete;
};

// The machine's library limits with a shared budget of exactly `bytes`,
// which the machine's available memory does not bound.
inline workspace::ResourcePolicy BudgetOf(std::uint64_t bytes)
{
    workspace::ResourcePolicy policy = workspace::MachineResourcePolicy();
    policy.budget_bytes = bytes;
    policy.follow_machine = false;
    return policy;
}

} // namespace testing_support
