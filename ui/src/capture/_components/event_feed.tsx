// ui/src/capture/_components/event_feed.tsx - the live activity list, newest first. Names,
// comments and gift names are the viewers' own texts and are rendered as text.
import type { T } from "../../shared/i18n_context";
import { useT } from "../../shared/i18n_context";
import type { FeedItem } from "../_hooks/use_event_feed";

function who(t: T, item: FeedItem): string {
  return item.nickname ?? (item.uniqueId !== null ? `@${item.uniqueId}` : t("agent:capture.feed.someone"));
}

// What the viewer did, or null for a kind the list does not describe.
function action(t: T, item: FeedItem): string | null {
  switch (item.type) {
    case "gift": {
      const sent = t("agent:capture.feed.gift", { gift: item.giftName ?? "", count: item.count ?? 1 });
      if (item.streakTotal === null) {
        return sent;
      }
      const key = item.streakEnded === true ? "agent:capture.feed.streak_ended" : "agent:capture.feed.streak";
      return `${sent} · ${t(key, { total: item.streakTotal })}`;
    }
    case "comment":
      return item.text ?? "";
    case "like":
      return t("agent:capture.feed.like", { count: item.count ?? 1 });
    case "follow":
      return t("agent:capture.feed.follow");
    case "share":
      return t("agent:capture.feed.share");
    case "subscribe":
      return t("agent:capture.feed.subscribe", { months: item.months ?? 1 });
    case "join":
      return t("agent:capture.feed.join");
    default:
      return null;
  }
}

export function EventFeed({ items }: { items: FeedItem[] }) {
  const t = useT();
  return (
    <section class="qv-capture-feed" data-testid="capture-feed">
      <h2>{t("agent:capture.feed.title")}</h2>
      {items.length === 0 ? (
        <p class="qv-muted">{t("agent:capture.feed.empty")}</p>
      ) : (
        <ol>
          {items.map((item) => {
            const what = action(t, item);
            return what === null ? null : (
              <li key={item.id} class="qv-capture-item" data-type={item.type} data-id={item.id}>
                <span class="qv-capture-who">{who(t, item)}</span> <span class="qv-capture-what">{what}</span>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
