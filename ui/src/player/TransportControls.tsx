// Shuffle, previous, play or pause, next and repeat: the one row of transport buttons the player
// bar and the full-screen player both show, each in its own sizes and classes.
import {
  PauseIcon,
  PlayIcon,
  RepeatIcon,
  RepeatOnceIcon,
  ShuffleIcon,
  SkipBackIcon,
  SkipForwardIcon,
} from "@phosphor-icons/react";
import type { ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { useTranslation } from "../i18n";
import { appStore, useAppStore } from "../store/appStore";

interface Look {
  /** Class of the four round buttons, and the one added while shuffle or repeat is on. */
  button: string;
  active: string;
  play: string;
  /** Class of the play icon (the bar nudges it to look centred). */
  playIcon?: string;
  iconSize: number;
  playSize: number;
  /** Weight of the shuffle and repeat icons; the skip and play icons are filled. */
  toggleWeight: "duotone" | "bold";
  /** The shuffle button's tooltip. */
  shuffleTitle: boolean;
}

const LOOKS = {
  bar: {
    button: "transport transport--32",
    active: "transport--active",
    play: "play-button",
    playIcon: "play-button__play",
    iconSize: 16,
    playSize: 20,
    toggleWeight: "duotone",
    shuffleTitle: false,
  },
  full: {
    button: "fs-round",
    active: "fs-round--active",
    play: "fs-play",
    iconSize: 20,
    playSize: 28,
    toggleWeight: "bold",
    shuffleTitle: true,
  },
} satisfies Record<string, Look>;

// The repeat mode as the page's language says it.
const REPEAT_STATE = { off: "a11y.repeatOff", all: "a11y.repeatAll", one: "a11y.repeatOne" } as const;

export function TransportControls(props: { look: keyof typeof LOOKS; className: string }) {
  const { t } = useTranslation();
  const look: Look = LOOKS[props.look];
  const { isPlaying, shuffle, repeat } = useAppStore(
    useShallow((s) => ({ isPlaying: s.isPlaying, shuffle: s.shuffle, repeat: s.repeat })),
  );
  const store = appStore.getState();
  const round = (label: string, onClick: () => void, children: ReactNode, active?: boolean, title?: string) => (
    <button
      type="button"
      className={active ? `${look.button} ${look.active}` : look.button}
      title={title}
      aria-label={label}
      aria-pressed={active}
      onClick={onClick}
    >
      {children}
    </button>
  );
  const size = look.iconSize;
  const repeatName = t("pb.repeat", { mode: t(REPEAT_STATE[repeat]) });

  return (
    <div className={props.className}>
      {round(
        t("radio.shuffle"),
        () => store.setShuffle(!shuffle),
        <ShuffleIcon size={size} weight={look.toggleWeight} />,
        shuffle,
        look.shuffleTitle ? t("radio.shuffle") : undefined,
      )}
      {round(t("kbd.prev"), () => void store.prev(), <SkipBackIcon size={size} weight="fill" />)}
      <button
        type="button"
        className={look.play}
        aria-label={t(isPlaying ? "a11y.pause" : "a11y.play")}
        onClick={() => store.setPlaying(!isPlaying)}
      >
        {isPlaying ? (
          <PauseIcon size={look.playSize} weight="fill" />
        ) : (
          <PlayIcon size={look.playSize} weight="fill" className={look.playIcon} />
        )}
      </button>
      {round(t("kbd.next"), () => void store.next(), <SkipForwardIcon size={size} weight="fill" />)}
      {round(
        repeatName,
        () => store.cycleRepeat(),
        repeat === "one" ? (
          <RepeatOnceIcon size={size} weight={look.toggleWeight} />
        ) : (
          <RepeatIcon size={size} weight={look.toggleWeight} />
        ),
        repeat !== "off",
        repeatName,
      )}
    </div>
  );
}
