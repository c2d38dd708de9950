// Stand-in for a view that is not built yet: its title, so the rail and transitions work end to end.
import { useTranslation } from "../i18n";

export function PendingView(props: { titleKey: string }) {
  const { t } = useTranslation();
  return (
    <section className="view view--pending">
      <div className="view__eyebrow">VevoZodid</div>
      <h1 className="view__title">{t(props.titleKey)}</h1>
    </section>
  );
}
