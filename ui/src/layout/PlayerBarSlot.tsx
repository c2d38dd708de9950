// The strip at the bottom of the main window that holds the player bar.
export function PlayerBarSlot() {
  return <footer className="player-bar" />;
}
