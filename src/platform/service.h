#pragma once

#include <QtGlobal>

#include <memory>
#include <typeinfo>

// The one place that knows which implementation of a platform interface is in use.
//
// The application installs the Linux implementations once at start-up (app/); tests install
// fakes. Logic asks for the interface it needs:
//
//     platform::service<DefaultsStore>().setValue(...);
//
// Services are installed before any other thread starts, and replaced only by tests.
namespace platform {

template <class Interface>
std::shared_ptr<Interface>& serviceSlot()
{
    static std::shared_ptr<Interface> slot;
    return slot;
}

template <class Interface>
void install(std::shared_ptr<Interface> implementation)
{
    serviceSlot<Interface>() = std::move(implementation);
}

template <class Interface>
[[nodiscard]] bool isInstalled()
{
    return serviceSlot<Interface>() != nullptr;
}

template <class Interface>
[[nodiscard]] Interface& service()
{
    auto& slot = serviceSlot<Interface>();
    if (!slot)
        qFatal("platform service not installed: %s", typeid(Interface).name());
    return *slot;
}

} // namespace platform
