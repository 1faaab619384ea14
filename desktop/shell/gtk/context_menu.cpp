/*
 * Edits a view's context menu just before it shows, putting actions bound by the navigation policy
 * in place of stock items that open an address. The menu handler maps a stock item to a label and
 * target, reads the address from the hit test and takes the decision there and then. Address and
 * decision travel in a heap record owned by the action's signal connection, so choosing the item
 * later only carries the decision out.
 */
#include "shell/gtk/context_menu.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.hpp"
#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/navigation.hpp"
#include "shell/navigation_policy.hpp"

namespace orvane::shell::gtk {
namespace {

// An item of WebKit's that opens an address, and ours in its place.
struct Opening {
    const char* action;  // our action's name
    const char* label;
    NavigationTarget target;
};

// What the stock item opens, or nothing for an item that opens no address.
std::optional<Opening> opening_of(WebKitContextMenuAction stock) {
    switch (stock) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
            return Opening{"open-link", "Open _Link", NavigationTarget::MainFrame};
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
            return Opening{"open-link-in-new-window", "Open Link in New _Window", NavigationTarget::NewWindow};
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
            return Opening{"open-image-in-new-window", "Open _Image in New Window", NavigationTarget::NewWindow};
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
            return Opening{"open-video-in-new-window", "Open _Video in New Window", NavigationTarget::NewWindow};
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            return Opening{"open-audio-in-new-window", "Open _Audio in New Window", NavigationTarget::NewWindow};
        // Listed although it never gets an address: an item without an Opening would be left in
        // the menu as WebKit made it, while this one is taken out.
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
            // The hit test does not say which frame: it cannot be decided.
            return Opening{"open-frame-in-new-window", "Open _Frame in New Window", NavigationTarget::NewWindow};
        default:
            return std::nullopt;
    }
}

// The address an item of that kind opens, from what is under the pointer.
const char* address_of(WebKitContextMenuAction stock, WebKitHitTestResult* hit) {
    switch (stock) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
            return webkit_hit_test_result_get_link_uri(hit);
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
            return webkit_hit_test_result_get_image_uri(hit);
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            return webkit_hit_test_result_get_media_uri(hit);
        // The frame item ends here; its null address becomes Cancel in on_context_menu.
        default:
            return nullptr;
    }
}

// What one of our items does when chosen.
struct Chosen {
    WebKitWebView* view;  // referenced
    std::string address;
    // Stay or OpenOutside, since on_context_menu makes no action for other decisions.
    NavigationDecision decision;
};

// Does not ask the policy again: a page that navigates while the menu is open does not change what
// the item does.
void on_chosen(GSimpleAction*, GVariant*, gpointer data) {
    const auto& chosen = *static_cast<const Chosen*>(data);
    if (chosen.decision == NavigationDecision::Stay) {
        webkit_web_view_load_uri(chosen.view, chosen.address.c_str());
    } else if (auto opened = open_outside(chosen.address); !opened) {
        std::fprintf(stderr, "Orvane: could not open %s: %s\n", chosen.address.c_str(), opened.error().c_str());
    }
}

// Runs when the action's signal connection is destroyed, whether or not the item was chosen, so it
// is the one place that releases the view and the record.
void forget_chosen(gpointer data, GClosure*) {
    auto* chosen = static_cast<Chosen*>(data);
    g_object_unref(chosen->view);
    delete chosen;
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    NavigationHost* host = navigation_host(view);
    // Without a host there is no home to decide against, so the menu stays as WebKit built it.
    if (host == nullptr) return FALSE;
    const std::string home = host->home_of(view);
    const char* shown = webkit_web_view_get_uri(view);
    // The items are copied out first because the loop below inserts into and removes from the
    // menu, which would upset a walk over its live list.
    std::vector<WebKitContextMenuItem*> items;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
        items.push_back(WEBKIT_CONTEXT_MENU_ITEM(item->data));
    }
    // Index in the edited menu of the item being looked at. With Back, Open Link, Copy: Back moves
    // it to 1, our item goes in at 1 and moves it to 2, the stock link is removed from 2, and Copy
    // is then at 2.
    guint position = 0;
    for (WebKitContextMenuItem* item : items) {
        const WebKitContextMenuAction stock = webkit_context_menu_item_get_stock_action(item);
        const std::optional<Opening> opening = opening_of(stock);
        if (!opening) {
            ++position;
            continue;
        }
        const char* address = address_of(stock, hit);
        const NavigationDecision decision = address == nullptr ? NavigationDecision::Cancel
                                                               : decide_navigation({
                                                                     .url = address,
                                                                     .source = shown != nullptr ? shown : "",
                                                                     .home = home,
                                                                     .target = opening->target,
                                                                     .cause = NavigationCause::Page,
                                                                     .user_gesture = true,
                                                                 });
        // Stay counts only for the main frame, because on_chosen loads a Stay address into this
        // same view; a new-window item would replace the page instead.
        const bool can_open = decision == NavigationDecision::OpenOutside ||
                              (decision == NavigationDecision::Stay && opening->target == NavigationTarget::MainFrame);
        if (can_open) {
            const ObjectPtr<GSimpleAction> action(g_simple_action_new(opening->action, nullptr));
            // The record takes its own reference to the view and a copy of the address, as the hit
            // test's string need not outlive this handler.
            g_signal_connect_data(action.get(), "activate", reinterpret_cast<GCallback>(&on_chosen),
                                  new Chosen{WEBKIT_WEB_VIEW(g_object_ref(view)), address, decision}, &forget_chosen,
                                  GConnectFlags{});
            webkit_context_menu_insert(
                menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), opening->label, nullptr),
                static_cast<gint>(position));
            ++position;
        }
        // Reached with or without a replacement; without one, position stays put because the next
        // item moves up into the gap.
        webkit_context_menu_remove(menu, item);
    }
    // FALSE lets WebKit go on and show the menu as edited.
    return FALSE;
}

}  // namespace

void follow_policy_in_context_menu(WebKitWebView* view) {
    connect_signal(view, "context-menu", &on_context_menu, nullptr);
}

}  // namespace orvane::shell::gtk
