/*
 * Delivers presses of the save shortcut from the desktop's GlobalShortcuts portal, on a private
 * GMainContext that is iterated only in pump() and in the destructor. Opening checks the portal's
 * version property first. register_hotkey only starts a CreateSession. During a later pump its
 * answer leads to BindShortcuts, and that answer leaves an outcome for settled() to hand over.
 * Activated and Deactivated signals for the bound session are counted into presses_, which pump()
 * returns and resets. withdraw() drops whatever binding or step is in progress and closes the
 * session.
 */
#include "platform/linux/portal_hotkey_service.hpp"

#include <gio/gio.h>

#include <optional>
#include <string>
#include <utility>

#include "base/log.hpp"
#include "platform/linux/portal_bus.hpp"
#include "platform/linux/shortcut_trigger.hpp"

namespace brivet::platform {
namespace {

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr portal::PortalTexts kTexts{"this desktop offers no shortcut portal",
                                     "the desktop did not bind the save shortcut", "the desktop's shortcut portal",
                                     "the save shortcut was not confirmed in time"};
// The one shortcut this program binds.
constexpr const char* kSaveShortcut = "save-clip";
constexpr const char* kSaveDescription = "Save a clip of the last minutes";

// Makes `context` the thread default while it lives: the portal's signals
// and answers are delivered there.
class ThreadDefault {
public:
    // Subscriptions and timeouts created while this is pushed attach to `context_`, so their
    // callbacks run only when that context is iterated.
    explicit ThreadDefault(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
    ~ThreadDefault() { g_main_context_pop_thread_default(context_); }
    ThreadDefault(const ThreadDefault&) = delete;
    ThreadDefault& operator=(const ThreadDefault&) = delete;

private:
    GMainContext* context_;
};

class PortalHotkeyService : public HotkeyService {
public:
    // The signal subscriptions pass a raw `this` with no destroy notify, so the destructor must
    // unsubscribe and drain before the object goes.
    PortalHotkeyService(GMainContext* context, portal::PortalBus bus) : context_(context), bus_(std::move(bus)) {
        const ThreadDefault here(context_);
        const auto subscribe = [&](const char* member, GDBusSignalCallback callback) {
            return g_dbus_connection_signal_subscribe(bus_.connection(), portal::kBusName, kGlobalShortcuts, member,
                                                      portal::kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, callback,
                                                      this, nullptr);
        };
        activated_ = subscribe(
            "Activated", [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                            gpointer self) { static_cast<PortalHotkeyService*>(self)->activated(params); });
        deactivated_ = subscribe("Deactivated", [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                   const gchar*, GVariant* params, gpointer self) {
            static_cast<PortalHotkeyService*>(self)->deactivated(params);
        });
    }

    // Order matters: withdraw drops the pending step and closes the session, then the signals are
    // unsubscribed, then queued dispatches run while `this` still exists. Last, the reference from
    // g_main_context_new is released.
    ~PortalHotkeyService() override {
        withdraw();
        g_dbus_connection_signal_unsubscribe(bus_.connection(), activated_);
        g_dbus_connection_signal_unsubscribe(bus_.connection(), deactivated_);
        // Callbacks already queued on the context must not outlive us.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_unref(context_);
    }

    std::expected<void, HotkeyFailure> register_hotkey(std::uint32_t modifiers, std::uint32_t key) override {
        auto trigger = shortcut_trigger(modifiers, key);
        if (!trigger) {
            // A key that shortcut_trigger cannot express fails at once as not_understood, and any
            // current binding is left as it is.
            return std::unexpected(
                HotkeyFailure{HotkeyFailure::Kind::not_understood,
                              Error(fmt::format("no shortcut trigger for virtual key {:#04x}", key))});
        }
        // Any earlier binding, or step in progress, is dropped before the new one starts.
        withdraw();
        trigger_ = std::move(*trigger);
        // A session binds its shortcuts once: a new binding is a new session.
        const ThreadDefault here(context_);
        pending_ =
            bus_.start_session(kGlobalShortcuts, [this](Result<std::string> session) { created(std::move(session)); });
        // Registration never succeeds directly. The outcome arrives through settled() after a
        // later pump() dispatches the portal's answers.
        return std::unexpected(HotkeyFailure{HotkeyFailure::Kind::pending, Error("the desktop has not answered yet")});
    }

    Result<void> unregister_hotkey() override {
        // This fails only when no session exists and no step is pending. After a refusal both are
        // cleared, so unregistering then also fails.
        if (session_.empty() && !pending_) return fail("no hotkey is registered");
        withdraw();
        return {};
    }

    std::uint32_t pump() override {
        // The binding's next step subscribes and waits from here.
        const ThreadDefault here(context_);
        // The drain does not block: it dispatches whatever Responses, timeouts and Activated
        // signals are ready, and any next step it starts attaches to this context.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        // Returns the presses counted since the previous pump and resets the count to zero.
        return std::exchange(presses_, 0);
    }

    // Each outcome is handed over once; later calls get nothing until a new one settles.
    std::optional<std::expected<void, HotkeyFailure>> settled() override { return std::exchange(settled_, {}); }

private:
    // Lets go of the binding, or of the binding under way.
    void withdraw() {
        // Resetting runs ~PendingRequest, which abandons an unanswered step and asks the portal to
        // close it.
        pending_.reset();
        if (!session_.empty()) bus_.close_session(std::exchange(session_, {}));
        // An outcome that settled() has not yet collected is discarded along with the binding.
        settled_.reset();
        held_ = false;
    }

    void created(Result<std::string> session) {
        // The CreateSession step has already finished, so dropping it here does not close its
        // request.
        pending_.reset();
        if (!session) return refused(std::move(session.error()));
        session_ = std::move(*session);
        GVariantBuilder shortcut;
        g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string(kSaveDescription));
        g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string(trigger_.c_str()));
        GVariantBuilder shortcuts;
        // A list with one entry: the save shortcut's id and a dictionary holding its description
        // and the preferred trigger text.
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        g_variant_builder_add(&shortcuts, "(s@a{sv})", kSaveShortcut, g_variant_builder_end(&shortcut));
        GVariant* list = g_variant_builder_end(&shortcuts);
        // No parent window: the program's windows are not the portal's to
        // know. The desktop may ask the user before it binds.
        pending_ = bus_.start_request(
            kGlobalShortcuts, "BindShortcuts", portal::Answerer::user, {},
            [&](GVariant* options) {
                return g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(), list, "", options);
            },
            [this](Result<GVariantRef> bound) { this->bound(std::move(bound)); });
    }

    void bound(Result<GVariantRef> answer) {
        pending_.reset();
        if (!answer) return refused(std::move(answer.error()));
        // The desktop answers with the shortcuts it bound, which may be none.
        auto described = bound_trigger(answer->get());
        if (!described) return refused(Error("the desktop bound no save shortcut"));
        log::info("brivet::capture::hotkey", "the desktop's shortcut portal delivers the save shortcut ({})",
                  described->empty() ? trigger_ : *described);
        settled_ = std::expected<void, HotkeyFailure>();
    }

    void refused(Error why) {
        // Callers have already reset pending_, so this only closes a session that was created.
        if (!session_.empty()) bus_.close_session(std::exchange(session_, {}));
        settled_ = std::unexpected(HotkeyFailure{HotkeyFailure::Kind::refused, std::move(why)});
    }

    // The trigger text the desktop shows for the bound save shortcut (empty
    // when it tells none); nothing when the save shortcut is not bound.
    static std::optional<std::string> bound_trigger(GVariant* results) {
        // A missing "shortcuts" key, or one of another type, counts as nothing bound.
        GVariantRef list(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
        if (!list) return std::nullopt;
        GVariantIter it;
        g_variant_iter_init(&it, list.get());
        const gchar* id = nullptr;
        GVariant* raw_props = nullptr;
        // "&s" borrows the id from the list, while "@a{sv}" returns a new reference that `props`
        // takes over.
        while (g_variant_iter_next(&it, "(&s@a{sv})", &id, &raw_props)) {
            GVariantRef props(raw_props);
            if (std::string_view(id) != kSaveShortcut) continue;
            const gchar* text = nullptr;
            if (g_variant_lookup(props.get(), "trigger_description", "&s", &text) && text) return std::string(text);
            // The save shortcut is bound, but without a description the text is empty.
            return std::string();
        }
        return std::nullopt;
    }

    bool ours(GVariant* params) const {
        const gchar* session = nullptr;
        const gchar* id = nullptr;
        // Activated and Deactivated carry a session path, a shortcut id, a timestamp and options.
        // Anything of another shape is ignored.
        if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return false;
        g_variant_get(params, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
        // When session_ is empty, for example after withdraw or a refusal, late signals are
        // ignored.
        return !session_.empty() && session_ == session && std::string_view(id) == kSaveShortcut;
    }

    // A press the desktop reports; held down, it counts once. Should the
    // desktop never report releases, every report counts.
    void activated(GVariant* params) {
        if (!ours(params)) return;
        // Trace of A, A, D, A, A, D: the first two count because no release has been seen yet;
        // after D, releases are known, so the next A counts and the following A is skipped. That
        // gives 3 presses.
        if (!held_ || !releases_reported_) ++presses_;
        held_ = true;
    }
    void deactivated(GVariant* params) {
        if (!ours(params)) return;
        held_ = false;
        releases_reported_ = true;
    }

    GMainContext* context_;
    portal::PortalBus bus_;
    guint activated_ = 0;
    guint deactivated_ = 0;
    // Kept for the BindShortcuts preferred_trigger and as the fallback text in the log.
    std::string trigger_;
    std::string session_;
    // The step of the binding under way: CreateSession, then BindShortcuts.
    std::unique_ptr<portal::PendingRequest> pending_;
    std::optional<std::expected<void, HotkeyFailure>> settled_;
    std::uint32_t presses_ = 0;
    bool held_ = false;
    bool releases_reported_ = false;
};

}  // namespace

Result<std::unique_ptr<HotkeyService>> open_portal_hotkey_service(portal::PortalWaits waits) {
    // The service adopts this context's reference; every early return below releases it.
    GMainContext* context = g_main_context_new();
    std::optional<portal::PortalBus> bus;
    {
        // The bus is opened and queried with the private context as thread default.
        const ThreadDefault here(context);
        auto opened = portal::PortalBus::open(kTexts, waits);
        if (!opened) {
            g_main_context_unref(context);
            // No session bus: no portal either.
            return std::unique_ptr<HotkeyService>();
        }
        bus.emplace(std::move(*opened));
        auto version = bus->property(kGlobalShortcuts, "version");
        // A read that fails is an error. A missing interface or version 0 yields a null service.
        if (!version || !*version) {
            // The bus goes before the context reference is released.
            bus.reset();
            g_main_context_unref(context);
            if (!version) return fail(std::move(version.error()));
            return std::unique_ptr<HotkeyService>();
        }
    }
    return std::unique_ptr<HotkeyService>(new PortalHotkeyService(context, std::move(*bus)));
}

}  // namespace brivet::platform
