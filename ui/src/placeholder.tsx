// Placeholder page body shared by both entries until the real views arrive.
import "./placeholder.css";

export function Placeholder({ title, onActivate }: { title: string; onActivate?: () => void }) {
  return <main onClick={onActivate}>{title}</main>;
}
