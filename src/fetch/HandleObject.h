// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/HttpLayer.h"

namespace torvash {

/**
 * What an HTTP layer's handles point at: one base for its sessions, connections and requests, so that
 * a handle is checked for its kind before it is used as one.
 */
struct HandleObject
{
    enum class Kind
    {
        Session,
        Connection,
        Request,
    };
    explicit HandleObject(Kind kind) : kind(kind) {}
    virtual ~HandleObject() = default;
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;
    const Kind kind;
};

/** The object behind a handle when it is of that kind; null for the null handle or another kind. */
template <typename Object> Object* objectOf(HttpHandle handle, HandleObject::Kind kind)
{
    auto* object = static_cast<HandleObject*>(handle.object());
    return object != nullptr && object->kind == kind ? static_cast<Object*>(object) : nullptr;
}

} // namespace torvash
