/* A small tray host for the end-to-end tests: it owns the StatusNotifierWatcher name on the
 * session bus, and when an item registers it prints one JSON line with the item's id, tooltip and
 * menu layout. Lines on standard input drive it: "click LABEL" chooses a menu item, "activate" is
 * a primary click on the icon. */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* bus is shared by every callback. item_service is set when an item registers and is then the
   destination of every call to it. layout_children keeps the top-level menu children from the last
   description so that click can find ids by label. */
static GDBusConnection *bus;
static char *item_service;
static GVariant *layout_children;

/* Only the two register methods and two read-only properties are declared; main registers the
   first interface of this node. */
static const char *watcher_xml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "</interface></node>";

/* Only quote and backslash are escaped; every other byte is copied unchanged. */
static void print_json_string(GString *out, const char *s) {
  g_string_append_c(out, '"');
  for (; *s; s++) {
    if (*s == '"' || *s == '\\') g_string_append_c(out, '\\');
    g_string_append_c(out, *s);
  }
  g_string_append_c(out, '"');
}

/* Properties.Get on the item with a 5 s timeout. Any failure returns NULL. Otherwise the (v)
   wrapper is dropped and the caller holds the inner value. */
static GVariant *get_property(const char *name) {
  GVariant *v = g_dbus_connection_call_sync(bus, item_service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                            "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name),
                                            G_VARIANT_TYPE("(v)"), 0, 5000, NULL, NULL);
  if (!v) return NULL;
  GVariant *inner;
  g_variant_get(v, "(v)", &inner);
  g_variant_unref(v);
  return inner;
}

static void describe_item(void) {
  GString *out = g_string_new("{");
  GVariant *id = get_property("Id");
  g_string_append(out, "\"id\":");
  print_json_string(out, id ? g_variant_get_string(id, NULL) : "");
  GVariant *tip = get_property("ToolTip");
  const char *title = "";
  /* The ToolTip property is (icon name, icon pixmaps, title, description), so child 2 is the
     title. */
  if (tip) g_variant_get_child(tip, 2, "&s", &title);
  g_string_append(out, ",\"tooltip\":");
  print_json_string(out, title);
  GVariant *pixmap = get_property("IconPixmap");
  /* IconPixmap is an array of (width, height, bytes). The count is printed, and the first entry's
     size too when there is one. */
  g_string_append_printf(out, ",\"pixmaps\":%zu", pixmap ? g_variant_n_children(pixmap) : 0);
  if (pixmap && g_variant_n_children(pixmap) > 0) {
    gint32 w, h;
    GVariant *first = g_variant_get_child_value(pixmap, 0);
    g_variant_get_child(first, 0, "i", &w);
    g_variant_get_child(first, 1, "i", &h);
    g_string_append_printf(out, ",\"pixmap_size\":[%d,%d]", w, h);
    g_variant_unref(first);
  }

  /* GetLayout(parent 0, unlimited depth, all properties) returns (revision, (id, properties,
     children)). Child 1 is that root, and the root's child 2 is the array of boxed children. */
  GVariant *layout = g_dbus_connection_call_sync(bus, item_service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(NULL, 0)), NULL,
                                                 0, 5000, NULL, NULL);
  g_string_append(out, ",\"menu\":[");
  if (layout) {
    GVariant *root = g_variant_get_child_value(layout, 1);
    layout_children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(layout_children); i++) {
      GVariant *boxed = g_variant_get_child_value(layout_children, i);
      GVariant *child = g_variant_get_variant(boxed);
      GVariant *props = g_variant_get_child_value(child, 1);
      const char *label = NULL, *type = NULL;
      g_variant_lookup(props, "label", "&s", &label);
      g_variant_lookup(props, "type", "&s", &type);
      if (i) g_string_append_c(out, ',');
      /* Separators print as ---, and items without a label print as an empty string. */
      print_json_string(out, type && strcmp(type, "separator") == 0 ? "---" : (label ? label : ""));
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(root);
    g_variant_unref(layout);
  }
  g_string_append(out, "]}");
  printf("%s\n", out->str);
  fflush(stdout);
  g_string_free(out, TRUE);
}

/* Only top-level children are searched. Each item whose label matches exactly gets an asynchronous
   dbusmenu Event "clicked" with int32 0 data and timestamp 0. Before any description,
   layout_children is NULL and nothing is sent. */
static void click(const char *wanted) {
  for (gsize i = 0; layout_children && i < g_variant_n_children(layout_children); i++) {
    GVariant *boxed = g_variant_get_child_value(layout_children, i);
    GVariant *child = g_variant_get_variant(boxed);
    gint32 id;
    g_variant_get_child(child, 0, "i", &id);
    GVariant *props = g_variant_get_child_value(child, 1);
    const char *label = NULL;
    g_variant_lookup(props, "label", "&s", &label);
    if (label && strcmp(label, wanted) == 0)
      g_dbus_connection_call(bus, item_service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), NULL, 0, 5000, NULL,
                             NULL, NULL);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
}

static gboolean on_stdin(GIOChannel *channel, GIOCondition condition, gpointer data) {
  (void)condition;
  (void)data;
  char *line = NULL;
  /* At end of input or on a read error the watch is removed, so no further commands are read. */
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
  g_strchomp(line);
  /* The label is everything after the six-character "click " prefix, with trailing whitespace
     already removed. */
  if (g_str_has_prefix(line, "click ")) click(line + 6);
  if (strcmp(line, "activate") == 0)
    g_dbus_connection_call(bus, item_service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                           g_variant_new("(ii)", 0, 0), NULL, 0, 5000, NULL, NULL, NULL);
  g_free(line);
  return G_SOURCE_CONTINUE;
}

static gboolean describe_later(gpointer data) {
  (void)data;
  describe_item();
  return G_SOURCE_REMOVE;
}

static void on_method(GDBusConnection *c, const gchar *sender, const gchar *path, const gchar *iface,
                      const gchar *method, GVariant *params, GDBusMethodInvocation *invocation, gpointer data) {
  (void)c; (void)sender; (void)path; (void)iface; (void)data;
  /* The service string sent by the item is kept as the destination for all later calls to it. */
  if (strcmp(method, "RegisterStatusNotifierItem") == 0) {
    g_variant_get(params, "(s)", &item_service);
    g_idle_add(describe_later, NULL);  /* after the item's call has returned */
  }
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant *on_property(GDBusConnection *c, const gchar *sender, const gchar *path, const gchar *iface,
                             const gchar *name, GError **error, gpointer data) {
  (void)c; (void)sender; (void)path; (void)iface; (void)error; (void)data;
  /* ProtocolVersion is 0. Every other property read, here IsStatusNotifierHostRegistered, answers
     true, so items see a host as present. */
  if (strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_boolean(TRUE);
}

static void on_name(GDBusConnection *c, const gchar *name, gpointer data) {
  (void)c; (void)name; (void)data;
  /* Printed once the watcher name is owned, so a test can wait for this line before starting the
     app. */
  printf("{\"ready\":true}\n");
  fflush(stdout);
}

int main(void) {
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (!bus) return 1;
  GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(watcher_xml, NULL);
  static const GDBusInterfaceVTable vtable = {on_method, on_property, NULL, {0}};
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, NULL, NULL, NULL);
  g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, on_name, NULL, NULL,
                               NULL);
  /* File descriptor 0 is standard input. G_IO_HUP is watched too, so end of input reaches
     on_stdin, which then removes the watch. */
  GIOChannel *in = g_io_channel_unix_new(0);
  g_io_add_watch(in, G_IO_IN | G_IO_HUP, on_stdin, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
