/*
 * Exports a tray icon over the session bus. Install registers a StatusNotifierItem object that
 * answers from a fixed introspection XML, builds the dbusmenu tree from the spec's items, takes a
 * per-process bus name and then tells the host's watcher that name. Property reads and method
 * calls come back through static callbacks that find the object through their user data. Menu
 * choices reach on_menu through the id stored on each entry. The destructor releases whatever
 * install got so far, so a failed install leaves nothing registered.
 */
#include "shell/tray.hpp"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

namespace vz::shell {

// Reorders each 4-byte pixel from R,G,B,A to A,R,G,B, so (10,20,30,255) becomes (255,10,20,30);
// the output has the input's size, and bytes past the last whole pixel stay 0.
std::vector<std::uint8_t> argb_from_rgba(const RgbaImage& image) {
  std::vector<std::uint8_t> argb(image.pixels.size());
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    argb[i] = image.pixels[i + 3];
    argb[i + 1] = image.pixels[i];
    argb[i + 2] = image.pixels[i + 1];
    argb[i + 3] = image.pixels[i + 2];
  }
  return argb;
}

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

constexpr const char* kItemXml = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  </interface>
</node>)XML";

// Frees the error after copying its message; a null error gives "unknown error".
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

class StatusNotifier final : public Tray {
 public:
  explicit StatusNotifier(TraySpec tray_def) : tray_def_(std::move(tray_def)) {}

  // Unregisters the object before the bus is released; each member is checked because install may
  // have stopped partway.
  ~StatusNotifier() override {
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (server_) g_object_unref(server_);
    if (node_) g_dbus_node_info_unref(node_);
    if (bus_) g_object_unref(bus_);
  }

  std::expected<void, std::string> install() {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) return std::unexpected("no session bus: " + take_error(error));

    node_ = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (!node_) return std::unexpected(take_error(error));
    // Static so the table outlives the registration; `this` goes in as user data, so the object
    // must stay alive while it is registered.
    static const GDBusInterfaceVTable vtable{&StatusNotifier::on_method, &StatusNotifier::on_property, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, kItemPath, node_->interfaces[0], &vtable, this, nullptr,
                                                      &error);
    if (!registration_) return std::unexpected(take_error(error));

    // The object and the menu exist before the name is claimed and the watcher is told, so both
    // can answer as soon as the watcher learns of the item.
    build_menu();

    // The item's own well-known name, then the host's watcher learns of it.
    service_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    // The process id in the name keeps two running copies apart; the call waits at most 5000 ms.
    GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", service_.c_str(), 4u /* do not queue */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!owned) return std::unexpected(take_error(error));
    guint32 reply = 0;
    g_variant_get(owned, "(u)", &reply);
    g_variant_unref(owned);
    if (reply != 1 /* primary owner */) return std::unexpected("cannot own the name " + service_);

    // With no auto-start, a missing watcher makes the call fail right away and install reports no
    // tray host, so the caller can go on without a tray.
    GVariant* registered = g_dbus_connection_call_sync(
        bus_, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
        "RegisterStatusNotifierItem", g_variant_new("(s)", service_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        5000, nullptr, &error);
    if (!registered) return std::unexpected("no tray host: " + take_error(error));
    g_variant_unref(registered);
    return {};
  }

 private:
  void build_menu() {
    server_ = dbusmenu_server_new(kMenuPath);
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const auto& item : tray_def_.menu) {
      DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
      // An entry with an empty id becomes a separator and gets no label or handler.
      if (item.id.empty()) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
      } else {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.label.c_str());
        // The id is copied onto the entry and freed with it; the handler reads it back from
        // whichever entry was chosen, and does nothing without an on_menu.
        g_object_set_data_full(G_OBJECT(entry), "vz-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(+[](DbusmenuMenuitem* chosen, guint, gpointer self) {
                           auto* tray = static_cast<StatusNotifier*>(self);
                           const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), "vz-id"));
                           if (tray->tray_def_.on_menu && id) tray->tray_def_.on_menu(id);
                         }),
                         this);
      }
      dbusmenu_menuitem_child_append(root, entry);
      // The local references are dropped once the entry is in root and root is in the server.
      g_object_unref(entry);
    }
    dbusmenu_server_set_root(server_, root);
    g_object_unref(root);
  }

  // Every method is answered with an empty reply; only Activate acts, calling on_activate when it
  // is set.
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self) {
    auto* tray = static_cast<StatusNotifier*>(self);
    if (g_strcmp0(method, "Activate") == 0 && tray->tray_def_.on_activate) tray->tray_def_.on_activate();
    // The menu opens on the secondary click by itself; the other calls change nothing.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Answers each declared property from the spec or a fixed value: the title and icon name are
  // empty, the window id is 0, and any other name gives nullptr.
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                               GError**, gpointer self) {
    auto* tray = static_cast<StatusNotifier*>(self);
    const TraySpec& tray_def = tray->tray_def_;
    if (g_strcmp0(name, "Category") == 0) return g_variant_new_string("ApplicationStatus");
    if (g_strcmp0(name, "Id") == 0) return g_variant_new_string(tray_def.id.c_str());
    if (g_strcmp0(name, "Title") == 0) return g_variant_new_string("");
    if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("Active");
    if (g_strcmp0(name, "WindowId") == 0) return g_variant_new_int32(0);
    if (g_strcmp0(name, "IconName") == 0) return g_variant_new_string("");
    if (g_strcmp0(name, "IconPixmap") == 0) return tray->pixmaps();
    // The tooltip has no icon name, no pixmaps and no body text; only the spec's tooltip fills its
    // title.
    if (g_strcmp0(name, "ToolTip") == 0) {
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           tray_def.tooltip.c_str(), "");
    }
    if (g_strcmp0(name, "ItemIsMenu") == 0) return g_variant_new_boolean(FALSE);
    if (g_strcmp0(name, "Menu") == 0) return g_variant_new_object_path(kMenuPath);
    return nullptr;
  }

  GVariant* pixmaps() const {
    // Without an image the host gets an empty pixmap list.
    if (!tray_def_.image) return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    const auto argb = argb_from_rgba(*tray_def_.image);
    // The bytes are copied into the variant, so argb may go out of scope on return.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    GVariant* one = g_variant_new("(ii@ay)", static_cast<gint32>(tray_def_.image->width),
                                  static_cast<gint32>(tray_def_.image->height), bytes);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
  }

  TraySpec tray_def_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  DbusmenuServer* server_ = nullptr;
  std::string service_;
};

}  // namespace

// The tray is built first so that, when install fails, destroying it here releases what install
// already set up.
std::expected<std::unique_ptr<Tray>, std::string> install_status_notifier(TraySpec tray_def) {
  auto tray = std::make_unique<StatusNotifier>(std::move(tray_def));
  if (auto installed = tray->install(); !installed) return std::unexpected(installed.error());
  return tray;
}

}  // namespace vz::shell
