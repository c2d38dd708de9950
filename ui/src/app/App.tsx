// The root of the main page: workspace and view state, the layout with its overlays, and the
// start-up calls that tie the front end to the back end.
import { AnimatePresence, motion } from "../lib/motion";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { listen, onDragDrop } from "../bridge";
import { errorText } from "../i18n";
import { UnlockDialog } from "../containers/UnlockDialog";
import { DropOverlay } from "../layout/DropOverlay";
import { PaletteBackground } from "../layout/PaletteBackground";
import { Sidebar, WalletSidebar } from "../layout/Rail";
import { TitleBar } from "../layout/TitleBar";
import { FullScreenPlayer } from "../player/FullScreenPlayer";
import { PlayerBar } from "../player/PlayerBar";
import { usePositionPoll } from "../player/usePositionPoll";
import { useWhileShown } from "../lib/useWhileShown";
import { appStore } from "../store/appStore";
import { watchSystemTheme } from "../theme/theme";
import { PairingOverlay } from "../streaming/PairingOverlay";
import { PlayerViewContent, WalletContent } from "../views";
import { AddToPlaylistDialog } from "../views/AddToPlaylistDialog";
import { handleDroppedPaths } from "./drops";
import { Onboarding } from "./Onboarding";
import { createMuteToggle, shortcutFor, steppedVolume } from "./shortcuts";
import { ShortcutsOverlay } from "./ShortcutsOverlay";
import type { PlayerView, SignIn, WalletSection, Workspace } from "./views";

const VIEW_EASE = [0.32, 0.72, 0, 1] as const;

/**
 * Scrolls the main area so that a control the focus reached shows whole, its ring and a little
 * room included: the web view's own scrolling stops at the control's edge, under the player bar.
 */
export function revealRing(scroller: HTMLElement, control: Element, room = 12): void {
  if (control === scroller) return;
  const box = control.getBoundingClientRect();
  const view = scroller.getBoundingClientRect();
  if (box.height + 2 * room > view.height) return;
  if (box.bottom + room > view.bottom) scroller.scrollTop += box.bottom + room - view.bottom;
  else if (box.top - room < view.top) scroller.scrollTop -= view.top - (box.top - room);
}

export function App() {
  const [workspace, setWorkspace] = useState<Workspace>("player");
  const [view, setView] = useState<PlayerView>("radio");
  const [walletSection, setWalletSection] = useState<WalletSection>("overview");
  const [dragging, setDragging] = useState(false);
  const [signIn, setSignIn] = useState<SignIn>("loading");
  // Every view starts at its top: the main area's scroll position outlives the view it scrolled.
  const mainRef = useRef<HTMLElement>(null);
  // A block body: Chromium's scrollTo answers a promise, which React would take for a clean-up.
  const toTop = useCallback(() => {
    mainRef.current?.scrollTo(0, 0);
  }, []);
  useEffect(toTop, [workspace, walletSection, toTop]);

  const onNavigate = useCallback((id: PlayerView) => {
    setWorkspace("player");
    setView(id);
  }, []);

  // The first render's commit and effects, for the start-up benchmark.
  useLayoutEffect(() => {
    performance.mark("vz:commit");
  }, []);
  useEffect(() => {
    performance.mark("vz:effects");
  }, []);

  // 1. Theme, following the system while it is "auto".
  useEffect(() => watchSystemTheme(), []);

  // 2. Sign-in check.
  useWhileShown(appStore.getState().checkSignIn, setSignIn);

  // 3. Position poll, only while playing.
  usePositionPoll();

  // 4. Demo track: opened only when nothing was chosen meanwhile, then paused on Now Playing.
  useWhileShown(appStore.getState().openDemo, (opened) => opened && setView("nowplaying"));

  // 5. File drops.
  useEffect(
    () =>
      onDragDrop((event) => {
        if (event.type === "enter" || event.type === "over") setDragging(true);
        else if (event.type === "leave") setDragging(false);
        else if (event.type === "drop") {
          setDragging(false);
          void handleDroppedPaths(event.paths ?? [], appStore);
        }
      }),
    [],
  );

  // 6. Keys: every listed shortcut; the web view's own reload, close, print and zoom keys do nothing.
  useEffect(() => {
    const mute = createMuteToggle();
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(event);
      if (action === null) return;
      event.preventDefault();
      const store = appStore.getState();
      switch (action) {
        case "playPause":
          return store.setPlaying(!store.isPlaying);
        case "next":
          return void store.next();
        case "prev":
          return void store.prev();
        case "volumeUp":
        case "volumeDown":
          return store.setVolume(steppedVolume(store.volume, action === "volumeUp" ? 1 : -1));
        case "fullScreen":
          return store.setFullScreen(true);
        case "swallow":
          return;
      }
      // The rest act once per press, not again while the key is held.
      if (event.repeat) return;
      switch (action) {
        case "mute":
          return store.setVolume(mute(store.volume));
        case "mini":
          return void store.toggleMini().catch((error: unknown) => console.error("mini window failed", errorText(error)));
        case "library":
        case "radio":
        case "settings":
          return onNavigate(action);
        case "quit":
          return window.close();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onNavigate]);

  // 7. Tray menu.
  useEffect(() => {
    const store = () => appStore.getState();
    const stops = [
      listen("tray:play", () => store().setPlaying(true)),
      listen("tray:pause", () => store().setPlaying(false)),
      listen("tray:next", () => void store().next()),
      listen("tray:prev", () => void store().prev()),
      listen("tray:radio", () => setView("radio")),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  return (
    <div className="layout" data-workspace={workspace} data-signin={signIn}>
      <PaletteBackground intensity={0.4} themed />
      <TitleBar workspace={workspace} onWorkspace={setWorkspace} onNavigate={onNavigate} />
      <aside className="layout__rail">
        {workspace === "player" ? (
          <Sidebar active={view} onChange={setView} />
        ) : (
          <WalletSidebar active={walletSection} onChange={setWalletSection} />
        )}
      </aside>
      <main className="layout__main" ref={mainRef} tabIndex={-1} onFocus={(e) => revealRing(e.currentTarget, e.target)}>
        {workspace === "player" ? (
          <AnimatePresence mode="wait" initial={false} onExitComplete={toTop}>
            <motion.div
              key={view}
              className="layout__view"
              initial={{ opacity: 0, y: 12 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: -8 }}
              transition={{ duration: 0.28, ease: VIEW_EASE }}
            >
              <PlayerViewContent view={view} />
            </motion.div>
          </AnimatePresence>
        ) : (
          <WalletContent section={walletSection} onSection={setWalletSection} />
        )}
      </main>
      <PlayerBar />
      {dragging && <DropOverlay />}
      {signIn === "needs-pair" && <PairingOverlay onPaired={() => setSignIn("ok")} />}
      <FullScreenPlayer />
      <UnlockDialog />
      <AddToPlaylistDialog />
      <ShortcutsOverlay />
      <Onboarding />
    </div>
  );
}
