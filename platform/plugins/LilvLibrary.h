// The LV2 host library (lilv, with serd, sord and sratom), opened when the installed plug-ins are
// first read rather than linked, so that starting the program never loads it. Every lilv function
// is called through this table (the instance calls that lilv's header defines inline excepted).
#pragma once

#include "platform/foundation/SharedLibrary.h"

#include <lilv/lilv.h>

// One row for each lilv function called through the table, under the exact name lilv.h declares.
// The list is expanded twice, for the members of LilvLibrary and to resolve them when the library
// opens. A row is a requirement: if the installed lilv lacks that one function, the whole table is
// refused and no plug-in is available, so add only what is used. Some rows are reached only by
// pasted names: a loop over nodes uses lilv_nodes_begin, lilv_nodes_is_end and lilv_nodes_next,
// which a search for direct callers can miss. Nodes, plugins, scale_points and uis have all three;
// another collection needs its own three rows first.
#define MORVA_LILV_FUNCTIONS(X)                                                                              \
    X(lilv_file_uri_parse)                                                                                   \
    X(lilv_free)                                                                                             \
    X(lilv_instance_free)                                                                                    \
    X(lilv_new_bool)                                                                                         \
    X(lilv_new_file_uri)                                                                                     \
    X(lilv_new_uri)                                                                                          \
    X(lilv_node_as_float)                                                                                    \
    X(lilv_node_as_int)                                                                                      \
    X(lilv_node_as_string)                                                                                   \
    X(lilv_node_as_uri)                                                                                      \
    X(lilv_node_equals)                                                                                      \
    X(lilv_node_free)                                                                                        \
    X(lilv_node_is_float)                                                                                    \
    X(lilv_node_is_int)                                                                                      \
    X(lilv_node_is_uri)                                                                                      \
    X(lilv_nodes_begin)                                                                                      \
    X(lilv_nodes_free)                                                                                       \
    X(lilv_nodes_get)                                                                                        \
    X(lilv_nodes_get_first)                                                                                  \
    X(lilv_nodes_is_end)                                                                                     \
    X(lilv_nodes_next)                                                                                       \
    X(lilv_plugin_class_get_uri)                                                                             \
    X(lilv_plugin_get_author_name)                                                                           \
    X(lilv_plugin_get_bundle_uri)                                                                            \
    X(lilv_plugin_get_class)                                                                                 \
    X(lilv_plugin_get_latency_port_index)                                                                    \
    X(lilv_plugin_get_name)                                                                                  \
    X(lilv_plugin_get_num_ports)                                                                             \
    X(lilv_plugin_get_port_by_index)                                                                         \
    X(lilv_plugin_get_port_ranges_float)                                                                     \
    X(lilv_plugin_get_library_uri)                                                                           \
    X(lilv_plugin_get_project)                                                                               \
    X(lilv_plugin_get_related)                                                                               \
    X(lilv_plugin_get_required_features)                                                                     \
    X(lilv_plugin_get_uis)                                                                                   \
    X(lilv_plugin_get_uri)                                                                                   \
    X(lilv_plugin_get_value)                                                                                 \
    X(lilv_plugin_has_feature)                                                                               \
    X(lilv_plugin_has_latency)                                                                               \
    X(lilv_plugin_instantiate)                                                                               \
    X(lilv_plugins_begin)                                                                                    \
    X(lilv_plugins_get)                                                                                      \
    X(lilv_plugins_get_by_uri)                                                                               \
    X(lilv_plugins_is_end)                                                                                   \
    X(lilv_plugins_next)                                                                                     \
    X(lilv_port_get_name)                                                                                    \
    X(lilv_port_get_scale_points)                                                                            \
    X(lilv_port_get_symbol)                                                                                  \
    X(lilv_port_get_value)                                                                                   \
    X(lilv_port_has_property)                                                                                \
    X(lilv_port_is_a)                                                                                        \
    X(lilv_scale_point_get_label)                                                                            \
    X(lilv_scale_point_get_value)                                                                            \
    X(lilv_scale_points_begin)                                                                               \
    X(lilv_scale_points_free)                                                                                \
    X(lilv_scale_points_get)                                                                                 \
    X(lilv_scale_points_is_end)                                                                              \
    X(lilv_scale_points_next)                                                                                \
    X(lilv_state_free)                                                                                       \
    X(lilv_state_new_from_world)                                                                             \
    X(lilv_state_restore)                                                                                    \
    X(lilv_ui_get_binary_uri)                                                                                \
    X(lilv_ui_get_bundle_uri)                                                                                \
    X(lilv_ui_get_uri)                                                                                       \
    X(lilv_ui_is_a)                                                                                          \
    X(lilv_uis_begin)                                                                                        \
    X(lilv_uis_free)                                                                                         \
    X(lilv_uis_get)                                                                                          \
    X(lilv_uis_is_end)                                                                                       \
    X(lilv_uis_next)                                                                                         \
    X(lilv_world_ask)                                                                                        \
    X(lilv_world_find_nodes)                                                                                 \
    X(lilv_world_free)                                                                                       \
    X(lilv_world_get)                                                                                        \
    X(lilv_world_get_all_plugins)                                                                            \
    X(lilv_world_load_all)                                                                                   \
    X(lilv_world_load_bundle)                                                                                \
    X(lilv_world_load_plugin_classes)                                                                        \
    X(lilv_world_load_resource)                                                                              \
    X(lilv_world_load_specifications)                                                                        \
    X(lilv_world_new)                                                                                        \
    X(lilv_world_set_option)

// lilv's LILV_FOREACH, through the table.
#define MORVA_LILV_FOREACH(colltype, iter, collection)                                                       \
    for (LilvIter* iter = ::plugins::lilv().lilv_##colltype##_begin(collection);                             \
         !::plugins::lilv().lilv_##colltype##_is_end(collection, iter);                                      \
         (iter) = ::plugins::lilv().lilv_##colltype##_next(collection, iter))

namespace plugins {

// Members carry the names of the lilv functions, so a call reads as usual behind the prefix:
// lilv().lilv_node_free(node). Without the prefix it would still compile, since lilv.h declares
// the function, but it would then need lilv at link time, which this table exists to avoid.
// Callers get the table as const and share it between threads. That covers only the table: lilv
// does not lock a world, so calls that work on the same LilvWorld must still be kept from
// overlapping by whoever owns it.
struct LilvLibrary {
    MORVA_LILV_FUNCTIONS(MORVA_LIBRARY_FUNCTION)
};

// Opened once for the process, from any thread; null when the library or one of its functions is
// missing (no plug-in is then installed).
const LilvLibrary* lilvLibrary();

// The table, once lilvLibrary() has answered with it.
inline const LilvLibrary& lilv() {
    // The pointer is not checked, so a null answer from lilvLibrary() must have been ruled out
    // earlier on the path that leads here, normally before a world is made. Code that already
    // holds a world or one of its nodes meets this, as those can only come from an opened library.
    // Each use asks lilvLibrary() again, and MORVA_LILV_FOREACH does so at every step of its loop;
    // the reference may be kept in a local where that matters.
    return *lilvLibrary();
}

} // namespace plugins
