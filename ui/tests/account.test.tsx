import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import {
  linkErrorField,
  linkReplyNotice,
  normalizeHandle,
  readLinkReply,
  readLinksView,
  robloxErrorKey,
  tiktokLinkState,
  type TikTokLink,
} from "../src/account/_hooks/links_model";
import { changeEmailNotice, createChangeEmail } from "../src/account/_hooks/use_change_email";
import { createAccountPassword } from "../src/account/_hooks/use_change_password";
import { createDeleteAccount } from "../src/account/_hooks/use_delete_account";
import { createLinks } from "../src/account/_hooks/use_links";
import { createVerification } from "../src/account/_hooks/use_verification";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { createSession } from "../src/layout/_hooks/use_session";
import { createIpc } from "../src/shared/ipc";
import { commandError, FakeBridge, flush, standardBackend } from "./fake_bridge";

const signedIn = {
  state: "authenticated",
  user_id: "u1",
  email: "ana@example.com",
  roles: ["streamer"],
  must_change_password: false,
  logged_in_at_ms: 5,
  email_verified: true,
};

const tiktok = (unique_id: string, verified_by: string): TikTokLink => ({
  tiktok_user_id: "7001",
  unique_id,
  nickname: "Ana",
  verified_by,
  linked_at: "2026-12-01T10:00:00+00:00",
  updated_at: "2026-12-01T10:00:00+00:00",
});

const linksAnswer = (tiktokLink: TikTokLink | null, robloxId: string | null = null) => ({
  links: {
    tiktok: tiktokLink,
    roblox: robloxId === null ? null : { roblox_user_id: robloxId, linked_at: "2026-12-01T10:00:00+00:00" },
  },
  manual_account_enabled: true,
  relink_enabled: false,
});

describe("links model", () => {
  it.each([
    ["  https://www.tiktok.com/@Ana.Streams?lang=es  ", "ana.streams"],
    ["https://www.tiktok.com/@ana_live/live", "ana_live"],
    ["tiktok.com/@ana#top", "ana"],
    ["HTTPS://WWW.TIKTOK.COM/@ANA", null],
    ["@@ana", null],
    ["@ab", "ab"],
    ["a", null],
    ["a".repeat(24), "a".repeat(24)],
    ["a".repeat(25), null],
    ["anà", null],
    ["ana-live", null],
    ["tiktok.com/", null],
    ["", null],
  ])("the handle %j is stored as %j", (input, handle) => {
    expect(normalizeHandle(input)).toBe(handle);
  });

  it.each([
    ["no link", null, "none"],
    ["one made from the app", tiktok("ana", "agent"), "verified"],
    ["one entered by hand", tiktok("ana", "manual"), "manual"],
    ["one made another way", tiktok("ana", "support"), "other"],
  ])("%s is in the state %s", (_label, link, kind) => {
    expect(tiktokLinkState(link).kind).toBe(kind);
  });

  it("reads the links view; absent links and flags read as none and false", () => {
    expect(readLinksView({ links: {} })).toEqual({
      links: { tiktok: null, roblox: null },
      manual_account_enabled: false,
      relink_enabled: false,
    });
    const link = { ...tiktok("ana", "manual"), tiktok_user_id: null };
    expect(readLinksView(linksAnswer(link, "261")).links).toEqual({
      tiktok: link,
      roblox: { roblox_user_id: "261", linked_at: "2026-12-01T10:00:00+00:00" },
    });
  });

  it("a Chrome link's answer keeps only what its result carries", () => {
    const mismatch = readLinkReply({
      result: "mismatch",
      link: tiktok("ana", "agent"),
      linked_unique_id: "ana.otra",
      presented_unique_id: "ana.streams",
    });
    expect(mismatch).toEqual({
      result: "mismatch",
      link: null,
      linked_unique_id: "ana.otra",
      presented_unique_id: "ana.streams",
    });
    expect(linkReplyNotice(mismatch)).toEqual({
      tone: "error",
      key: "account:links.tiktok.result.mismatch",
      vars: { linked: "ana.otra", presented: "ana.streams" },
    });
    const verified = readLinkReply({ result: "verified", link: tiktok("ana.streams", "agent"), linked_unique_id: "x" });
    expect(verified.linked_unique_id).toBeNull();
    expect(linkReplyNotice(verified)).toEqual({
      tone: "success",
      key: "account:links.tiktok.result.verified",
      vars: { handle: "ana.streams" },
    });
    expect(readLinkReply({ result: "Verified" }).result).toBe("unavailable");
    expect(linkReplyNotice(readLinkReply({ result: "locked" }))).toEqual({
      tone: "error",
      key: "account:links.tiktok.result.locked",
    });
  });

  it("puts a links refusal beside its input and a Roblox refusal's reason into its text", () => {
    const invalid = (key: string) => commandError("COMMON_VALIDATION_FAILED", key);
    expect(linkErrorField(invalid("account:links.tiktok.manual.nickname.invalid"))).toBe("nickname");
    expect(linkErrorField(invalid("account:links.roblox.user_id.invalid"))).toBe("roblox_user_id");
    expect(linkErrorField(commandError("LINK_TIKTOK_TAKEN"))).toBeNull();
    expect(robloxErrorKey(commandError("ROBLOX_USER_INVALID", undefined, { reason: "banned" }))).toBe(
      "account:links.roblox.reason.banned",
    );
    expect(robloxErrorKey(commandError("ROBLOX_USER_INVALID", undefined, { reason: "odd" }))).toBe(
      "errors:ROBLOX_USER_INVALID",
    );
    expect(robloxErrorKey(commandError("ROBLOX_LOOKUP_UNAVAILABLE"))).toBe("errors:ROBLOX_LOOKUP_UNAVAILABLE");
  });
});

describe("links hook", () => {
  // A cloud with one TikTok link and optionally a Roblox one; the Chrome link answers `chrome`.
  function linksBackend(initial: TikTokLink | null, robloxId: string | null = null) {
    let link = initial;
    let chrome: (() => unknown) | null = null;
    const bridge = new FakeBridge()
      .on("account_links_get", () => linksAnswer(link, robloxId))
      .on("account_roblox_lookup", (args) => ({
        roblox_user_id: args.robloxUserId,
        name: "shedletsky",
        display_name: "Shedletsky",
      }))
      .on("account_tiktok_link_delete", () => {
        const deleted = link !== null;
        link = null;
        return { deleted, tiktok_user_id: null };
      })
      .on("capture_link_tiktok", () => chrome?.())
      .on("capture_link_tiktok_cancel", () => false);
    return {
      bridge,
      setLink: (next: TikTokLink | null) => (link = next),
      setChrome: (answer: () => unknown) => (chrome = answer),
    };
  }

  it("reads the links and the linked Roblox user's names; a failed lookup leaves the id alone", async () => {
    const { bridge } = linksBackend(null, "261");
    const links = createLinks(createIpc(bridge));
    await links.reload();
    expect(links.state.get().robloxUser).toEqual({
      roblox_user_id: "261",
      name: "shedletsky",
      display_name: "Shedletsky",
      also_place: false,
    });
    expect(bridge.calls.at(-1)).toEqual({ cmd: "account_roblox_lookup", args: { robloxUserId: "261" } });

    const failing = linksBackend(null, "262").bridge.on("account_roblox_lookup", () => {
      throw commandError("ROBLOX_LOOKUP_UNAVAILABLE");
    });
    const other = createLinks(createIpc(failing));
    await other.reload();
    expect(other.state.get()).toMatchObject({ error: null, robloxUser: null });
    expect(other.state.get().value?.links.roblox?.roblox_user_id).toBe("262");
  });

  it("a verified Chrome link reads the links again; a mismatch keeps the old link and tells both handles", async () => {
    const cloud = linksBackend(tiktok("ana.otra", "manual"));
    const links = createLinks(createIpc(cloud.bridge));
    await links.reload();
    cloud.setChrome(() => ({
      result: "mismatch",
      link: null,
      linked_unique_id: "ana.otra",
      presented_unique_id: "ana.streams",
    }));
    expect((await links.linkTikTok())?.result).toBe("mismatch");
    expect(cloud.bridge.commands().filter((cmd) => cmd === "account_links_get")).toHaveLength(1);
    expect(tiktokLinkState(links.state.get().value!.links.tiktok).kind).toBe("manual");

    cloud.setChrome(() => {
      cloud.setLink(tiktok("ana.streams", "agent"));
      return {
        result: "verified",
        link: tiktok("ana.streams", "agent"),
        linked_unique_id: null,
        presented_unique_id: null,
      };
    });
    expect((await links.linkTikTok())?.result).toBe("verified");
    expect(links.state.get()).toMatchObject({ linking: false, reply: { result: "verified" }, actionError: null });
    expect(tiktokLinkState(links.state.get().value!.links.tiktok).kind).toBe("verified");
  });

  it("while a Chrome link waits a second one is not sent, and the cancel ends the wait", async () => {
    const cloud = linksBackend(null);
    let answer!: (value: unknown) => void;
    cloud.setChrome(() => new Promise((resolve) => (answer = resolve)));
    cloud.bridge.on("capture_link_tiktok_cancel", () => {
      answer({ result: "no_session", link: null, linked_unique_id: null, presented_unique_id: null });
      return true;
    });
    const links = createLinks(createIpc(cloud.bridge));
    const first = links.linkTikTok();
    await flush();
    expect(links.state.get().linking).toBe(true);
    expect(await links.linkTikTok()).toBeNull();
    await links.cancelLink();
    expect((await first)?.result).toBe("no_session");
    expect(links.state.get().linking).toBe(false);
    expect(cloud.bridge.commands()).toEqual(["capture_link_tiktok", "capture_link_tiktok_cancel"]);
  });

  it("leaving the screen cancels a Chrome link that still waits, and only then", async () => {
    const cloud = linksBackend(null);
    let answer!: (value: unknown) => void;
    cloud.setChrome(() => new Promise((resolve) => (answer = resolve)));
    cloud.bridge.on("capture_link_tiktok_cancel", () => {
      answer({ result: "no_session" });
      return true;
    });
    const links = createLinks(createIpc(cloud.bridge));
    const waiting = links.linkTikTok();
    await flush();
    links.stop();
    expect((await waiting)?.result).toBe("no_session");
    links.stop();
    await flush();
    expect(cloud.bridge.commands()).toEqual(["capture_link_tiktok", "capture_link_tiktok_cancel"]);
  });

  it("a failed Chrome link shows its error's key and ends the wait", async () => {
    const cloud = linksBackend(null);
    cloud.setChrome(() => {
      throw commandError("chrome_not_found", "agent:capture.end_reason.chrome_not_found");
    });
    const links = createLinks(createIpc(cloud.bridge));
    expect(await links.linkTikTok()).toBeNull();
    expect(links.state.get()).toMatchObject({
      linking: false,
      actionError: { code: "chrome_not_found", i18n_key: "agent:capture.end_reason.chrome_not_found" },
    });
  });

  it("the manual link sends the typed values in req and reads the links again; a refusal stays on the form", async () => {
    const cloud = linksBackend(null);
    cloud.bridge.on("account_tiktok_manual_set", (args) => {
      const req = args.req as Record<string, unknown>;
      if (req.tiktokUserId === "0123") {
        throw commandError("COMMON_VALIDATION_FAILED", "account:links.tiktok.manual.tiktok_user_id.invalid");
      }
      cloud.setLink(tiktok("ana.otra", "manual"));
      return { result: "linked", ownership: "unverified", tiktok: tiktok("ana.otra", "manual") };
    });
    const links = createLinks(createIpc(cloud.bridge));
    links.manual.set("uniqueId", "@Ana.Otra");
    links.manual.set("tiktokUserId", "0123");
    expect(await links.manual.submit()).toBeNull();
    expect(linkErrorField(links.manual.state.get().error)).toBe("tiktok_user_id");

    links.manual.set("tiktokUserId", " ");
    links.manual.set("replace", true);
    expect((await links.manual.submit())?.unique_id).toBe("ana.otra");
    expect(cloud.bridge.calls.at(-2)).toEqual({
      cmd: "account_tiktok_manual_set",
      args: { req: { uniqueId: "@Ana.Otra", tiktokUserId: " ", nickname: "", replace: true } },
    });
    expect(cloud.bridge.calls.at(-1)?.cmd).toBe("account_links_get");
    expect(tiktokLinkState(links.state.get().value!.links.tiktok).kind).toBe("manual");
  });

  it("removing the TikTok link reads the links again; a refusal keeps it and shows why", async () => {
    const cloud = linksBackend(tiktok("ana", "agent"));
    const links = createLinks(createIpc(cloud.bridge));
    await links.reload();
    expect(await links.removeTikTok()).toBe(true);
    expect(links.state.get().value?.links.tiktok).toBeNull();

    const refusing = linksBackend(tiktok("ana", "agent")).bridge.on("account_tiktok_link_delete", () => {
      throw commandError("TIKTOK_UNLINK_SUPPORT_REQUIRED");
    });
    const kept = createLinks(createIpc(refusing));
    await kept.reload();
    expect(await kept.removeTikTok()).toBe(false);
    expect(kept.state.get()).toMatchObject({
      removing: false,
      actionError: { code: "TIKTOK_UNLINK_SUPPORT_REQUIRED" },
    });
    expect(kept.state.get().value?.links.tiktok?.unique_id).toBe("ana");
  });

  it("setting the Roblox link answers its failure, or reads the links again", async () => {
    let robloxId: string | null = null;
    const bridge = new FakeBridge()
      .on("account_links_get", () => linksAnswer(null, robloxId))
      .on("account_roblox_lookup", (args) => ({ roblox_user_id: args.robloxUserId, name: "n", display_name: "N" }))
      .on("account_roblox_link_set", (args) => {
        if (args.robloxUserId === "7") throw commandError("LINK_ROBLOX_TAKEN");
        robloxId = String(args.robloxUserId);
        return { result: "linked", roblox: { roblox_user_id: robloxId, linked_at: "t" } };
      });
    const links = createLinks(createIpc(bridge));
    expect((await links.setRoblox("7"))?.code).toBe("LINK_ROBLOX_TAKEN");
    expect(await links.setRoblox("261")).toBeNull();
    expect(links.state.get().value?.links.roblox?.roblox_user_id).toBe("261");
    expect(links.state.get().robloxUser?.display_name).toBe("N");
  });
});

describe("account forms", () => {
  it.each([
    [
      { changed: true, email: "b@x.io", email_verified: false, verification_sent: true },
      "account:email.verification_sent",
    ],
    [{ changed: true, email: "b@x.io", email_verified: true, verification_sent: false }, "account:email.done"],
    [{ changed: false, email: "a@x.io", email_verified: true, verification_sent: false }, "account:email.unchanged"],
  ])("the e-mail change answer %o is told with %s", (answer, key) => {
    expect(changeEmailNotice(answer)).toBe(key);
  });

  it("the e-mail change sends newEmail and currentPassword and keeps field errors", async () => {
    const bridge = new FakeBridge().on("account_change_email", (args) => {
      if (args.currentPassword === "") {
        throw commandError("COMMON_VALIDATION_FAILED", undefined, {
          fields: [{ field: "current_password", rule: "required", param: "" }],
        });
      }
      return { changed: true, email: "nueva@example.com", email_verified: false, verification_sent: true };
    });
    const form = createChangeEmail(createIpc(bridge));
    form.set("newEmail", " Nueva@Example.com ");
    expect(await form.submit()).toBeNull();
    expect(form.state.get().error?.fields).toEqual([{ field: "current_password", rule: "required", param: "" }]);
    form.set("currentPassword", "secret");
    expect((await form.submit())?.email).toBe("nueva@example.com");
    expect(bridge.calls.at(-1)).toEqual({
      cmd: "account_change_email",
      args: { newEmail: " Nueva@Example.com ", currentPassword: "secret" },
    });
  });

  it("the password change from the account screen replaces the session with its answer", async () => {
    const bridge = new FakeBridge()
      .on("auth_session", () => ({ ...signedIn, logged_in_at_ms: 1 }))
      .on("auth_change_password", () => signedIn);
    const ipc = createIpc(bridge);
    const session = createSession(ipc);
    await session.start();
    const form = createAccountPassword(ipc, session);
    form.set("currentPassword", "old password");
    form.set("newPassword", "a new password");
    await form.submit();
    expect(bridge.calls.at(-1)).toEqual({
      cmd: "auth_change_password",
      args: { currentPassword: "old password", newPassword: "a new password" },
    });
    expect(session.state.get().value).toMatchObject({ state: "authenticated", logged_in_at_ms: 5 });
  });

  it("a refused deletion keeps the session; an accepted one signs out with account_deleted", async () => {
    const bridge = new FakeBridge()
      .on("auth_session", () => signedIn)
      .on("account_delete", (args) => {
        if (args.currentPassword !== "right") throw commandError("AUTH_INVALID_CREDENTIALS");
        return { state: "logged_out", reason: "account_deleted" };
      });
    const ipc = createIpc(bridge);
    const session = createSession(ipc);
    await session.start();
    const form = createDeleteAccount(ipc, session);
    form.set("currentPassword", "wrong");
    expect(await form.submit()).toBeNull();
    expect(session.state.get().value?.state).toBe("authenticated");
    form.set("currentPassword", "right");
    await form.submit();
    expect(session.state.get().value).toEqual({ state: "logged_out", reason: "account_deleted" });
  });

  it("reads the verification state; a missing flag reads as not required", async () => {
    const bridge = new FakeBridge().on("account_verification_status", () => ({
      email: "ana@example.com",
      email_verified: false,
    }));
    const verification = createVerification(createIpc(bridge));
    await verification.reload();
    expect(verification.state.get().value).toEqual({
      email: "ana@example.com",
      email_verified: false,
      required: false,
    });
  });
});

describe("account screen", () => {
  afterEach(() => {
    cleanup();
    window.location.hash = "";
  });

  function accountBackend(verified: boolean) {
    let session: Record<string, unknown> = { ...signedIn, email_verified: verified };
    return standardBackend()
      .on("auth_session", () => session)
      .on("account_preferences_get", () => ({ language: "en", theme: "light", is_default: false }))
      .on("account_verification_status", () => ({
        email: session.email,
        email_verified: session.email_verified,
        required: true,
      }))
      .on("account_links_get", () => linksAnswer(null))
      .on("account_resend_verification", () => ({ sent: true, email: session.email, expires_in: 86400 }))
      .on("auth_refresh_session", () => {
        session = { ...session, email_verified: true };
        return session;
      })
      .on("account_delete", () => ({ state: "logged_out", reason: "account_deleted" }));
  }

  async function mountAt(bridge: FakeBridge) {
    window.location.hash = "#/account";
    const services = createServices(createIpc(bridge), window);
    await startServices(services);
    render(<App services={services} />);
    await flush();
    return services;
  }

  it("an unverified address offers the resend, and the refresh shows it verified", async () => {
    const bridge = accountBackend(false);
    const services = await mountAt(bridge);
    await screen.findByTestId("verify-actions");
    expect(screen.getByTestId("account-verified").textContent).toBe("Correo sin confirmar");
    expect(screen.getByTestId("account-preferences").textContent).toContain("English");
    fireEvent.click(screen.getByTestId("resend"));
    await waitFor(() =>
      expect(services.toasts.list.get().at(-1)).toMatchObject({
        key: "account:verification.sent",
        vars: { email: "ana@example.com" },
      }),
    );
    fireEvent.click(screen.getByTestId("refresh-session"));
    await waitFor(() => expect(screen.getByTestId("account-verified").textContent).toBe("Correo confirmado"));
    expect(screen.queryByTestId("verify-actions")).toBeNull();
    services.router.stop();
  });

  it("after the deletion the app leaves the account screen for the login", async () => {
    const bridge = accountBackend(true);
    const services = await mountAt(bridge);
    await screen.findByTestId("delete-start");
    fireEvent.click(screen.getByTestId("delete-start"));
    fireEvent.input(document.getElementById("delete-password")!, { target: { value: "correct horse battery" } });
    fireEvent.submit(screen.getByTestId("delete-confirm").closest("form")!);
    expect(await screen.findByTestId("login-page")).toBeTruthy();
    await waitFor(() => expect(window.location.hash).toBe("#/login"));
    expect(screen.queryByTestId("account-page")).toBeNull();
    expect(bridge.calls.find((call) => call.cmd === "account_delete")?.args).toEqual({
      currentPassword: "correct horse battery",
    });
    services.router.stop();
  });
});
