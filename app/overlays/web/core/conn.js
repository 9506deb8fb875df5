// core/conn.js - keeps an overlay's snapshots flowing from the local API: one GET, then the
// overlay WebSocket with back-off, and polling while the WebSocket stays down.
const kBackoffS = [1, 2, 4, 8, 16, 30];
const kPollMs = 2000;
const kPollAfter = 3;

export function connect({ base, id, onSnapshot, onStatus }, env = globalThis) {
  const httpUrl = `${base}/v1/overlays/${encodeURIComponent(String(id))}`;
  const wsUrl = `${httpUrl.replace(/^http/i, "ws")}/ws`;
  let open = false;
  let notFound = false;
  let failures = 0;
  let status = null;
  let retry = null;
  let poll = null;
  let socket = null;

  const report = (next) => {
    if (next === status) return;
    status = next;
    onStatus(next);
  };

  const fetchOnce = async () => {
    let answer;
    try {
      answer = await env.fetch(httpUrl, { cache: "no-store" });
    } catch {
      if (!open && !notFound) report("offline");
      return;
    }
    if (answer.status === 404) {
      notFound = true;
      report("not_found");
      return;
    }
    if (!answer.ok) return;
    let body;
    try {
      body = await answer.json();
    } catch {
      return;
    }
    notFound = false;
    onSnapshot(body);
    if (!open) report(failures >= kPollAfter ? "polling" : "connecting");
  };

  const startPolling = () => {
    if (poll !== null) return;
    poll = env.setInterval(() => {
      if (open) {
        env.clearInterval(poll);
        poll = null;
        return;
      }
      fetchOnce();
    }, kPollMs);
  };

  const scheduleRetry = () => {
    if (retry !== null) return;
    const index = Math.min(5, Math.max(0, failures - 1));
    const ms = kBackoffS[index] * 1000 * (0.8 + 0.4 * env.Math.random());
    retry = env.setTimeout(() => {
      retry = null;
      openSocket();
    }, ms);
  };

  const onClose = (wasOpen) => {
    open = false;
    socket = null;
    failures += 1;
    if (wasOpen) fetchOnce();
    report(
      notFound ? "not_found" : failures >= kPollAfter ? "polling" : "offline",
    );
    if (failures >= kPollAfter) startPolling();
    scheduleRetry();
  };

  const openSocket = () => {
    let ws;
    try {
      ws = new env.WebSocket(wsUrl);
    } catch {
      failures += 1;
      scheduleRetry();
      return;
    }
    socket = ws;
    let wasOpen = false;
    ws.addEventListener("open", () => {
      wasOpen = true;
      open = true;
      notFound = false;
      failures = 0;
      report("live");
    });
    ws.addEventListener("message", (event) => {
      if (typeof event.data !== "string") return;
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      if (message && typeof message === "object" && message.type === "snapshot")
        onSnapshot(message);
    });
    ws.addEventListener("close", (event) => {
      if (event.code === 4404) notFound = true;
      onClose(wasOpen);
    });
  };

  report("connecting");
  fetchOnce();
  openSocket();
  return {
    close() {
      if (retry !== null) env.clearTimeout(retry);
      if (poll !== null) env.clearInterval(poll);
      socket?.close(1000);
    },
  };
}
