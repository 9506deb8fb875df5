import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../src/app/app";
import { start } from "../src/app/main";
import { createServices, startServices } from "../src/app/services";
import { createIpc } from "../src/shared/ipc";
import { commandError, type FakeBridge, flush, standardBackend } from "./fake_bridge";

const signedIn = {
  state: "authenticated",
  user_id: "u1",
  email: "ana@example.com",
  roles: [],
  must_change_password: false,
  logged_in_at_ms: 5,
  email_verified: true,
};

async function mount(bridge: FakeBridge) {
  const services = createServices(createIpc(bridge), window);
  await startServices(services);
  render(<App services={services} />);
  await flush();
  return services;
}

const navLabels = () => [...document.querySelectorAll("nav a")].map((a) => a.textContent);

describe("application", () => {
  beforeEach(() => {
    window.location.hash = "";
    document.documentElement.setAttribute("data-theme", "dark");
  });
  afterEach(() => {
    cleanup();
    services?.router.stop();
  });
  let services: Awaited<ReturnType<typeof mount>> | undefined;

  it("signed out, opens on the login screen with Spanish navigation", async () => {
    services = await mount(standardBackend());
    expect(await screen.findByTestId("login-page")).toBeTruthy();
    expect(window.location.hash).toBe("#/login");
    expect(navLabels()).toEqual([
      "Inicio",
      "En vivo sin juego",
      "Juegos",
      "Roblox",
      "Sincronización",
      "Ajustes",
      "Diagnóstico",
      "Actualizaciones",
      "Métricas",
      "Cuenta",
      "Perfiles de live",
      "Voz",
      "Historial",
      "Sesiones de juego",
      "Overlays",
    ]);
    expect(screen.getByRole("navigation").getAttribute("aria-label")).toBe("Navegación principal");
  });

  it("the language select switches the navigation between es and en", async () => {
    const bridge = standardBackend();
    services = await mount(bridge);
    fireEvent.click(screen.getByRole("combobox", { name: "Idioma" }));
    fireEvent.click(screen.getByRole("option", { name: "English" }));
    await waitFor(() =>
      expect(navLabels()).toEqual([
        "Home",
        "Live without a game",
        "Games",
        "Roblox",
        "Sync",
        "Settings",
        "Diagnostics",
        "Updates",
        "Metrics",
        "Account",
        "Live profiles",
        "Voice",
        "History",
        "Game sessions",
        "Overlays",
      ]),
    );
    expect(bridge.calls.at(-1)).toEqual({ cmd: "preferences_set_language", args: { language: "en" } });
    expect(document.documentElement.lang).toBe("en");
    fireEvent.click(screen.getByRole("combobox", { name: "Language" }));
    fireEvent.click(screen.getByRole("option", { name: "Español" }));
    await waitFor(() => expect(navLabels()[0]).toBe("Inicio"));
  });

  it("the theme toggle sets data-theme, and a failing change comes back with a toast", async () => {
    const bridge = standardBackend();
    services = await mount(bridge);
    fireEvent.click(screen.getByTestId("theme-toggle"));
    await waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("light"));
    expect(bridge.calls.at(-1)).toEqual({ cmd: "preferences_set_theme", args: { theme: "light" } });
    bridge.on("preferences_set_theme", () => {
      throw commandError("NETWORK", "common:toast.offline");
    });
    fireEvent.click(screen.getByTestId("theme-toggle"));
    await waitFor(() =>
      expect(screen.getByText("Sin conexión. Revisa tu conexión a internet e inténtalo de nuevo.")).toBeTruthy(),
    );
    await waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("light"));
  });

  it("a wrong password shows the catalogue's text; a right one shows the session in the frame", async () => {
    const bridge = standardBackend().on("auth_login", (args) => {
      if (args.password !== "correct horse") throw commandError("AUTH_INVALID_CREDENTIALS");
      return signedIn;
    });
    services = await mount(bridge);
    fireEvent.input(screen.getByLabelText("Correo electrónico"), { target: { value: "ana@example.com" } });
    fireEvent.input(screen.getByLabelText("Contraseña"), { target: { value: "wrong" } });
    fireEvent.submit(screen.getByTestId("login-page").querySelector("form")!);
    expect((await screen.findByTestId("form-error")).textContent).toBe("El correo o la contraseña no son correctos.");
    fireEvent.input(screen.getByLabelText("Contraseña"), { target: { value: "correct horse" } });
    fireEvent.submit(screen.getByTestId("login-page").querySelector("form")!);
    expect(await screen.findByTestId("home-page")).toBeTruthy();
    expect(screen.getByTestId("session").textContent).toContain("ana@example.com");
    expect(screen.getByTestId("refresh-button").textContent).toBe("Actualizar");
  });

  it("tells why the cloud ended the last session", async () => {
    services = await mount(
      standardBackend().on("auth_session", () => ({ state: "logged_out", reason: "AUTH_REFRESH_REUSED" })),
    );
    expect((await screen.findByTestId("session-ended")).textContent).toBe(
      "Por seguridad cerramos tu sesión. Vuelve a iniciar sesión.",
    );
  });

  it("shows a validation key with the form's bound", async () => {
    const bridge = standardBackend().on("auth_login", () => {
      throw commandError("COMMON_VALIDATION_FAILED", "common:validation.max");
    });
    services = await mount(bridge);
    fireEvent.input(screen.getByLabelText("Contraseña"), { target: { value: "x".repeat(129) } });
    fireEvent.submit(screen.getByTestId("login-page").querySelector("form")!);
    expect((await screen.findByTestId("form-error")).textContent).toBe("Escribe como máximo 128 caracteres.");
  });

  it("renders texts from the back end as text, never as markup", async () => {
    const html = `<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>`;
    const bridge = standardBackend()
      .on("auth_session", () => ({ ...signedIn, email: html }))
      .on("problems_list", () => ({
        problems: [{ kind: "storage_error", severity: "error", since_ms: 1, detail: html }],
      }));
    services = await mount(bridge);
    await screen.findByTestId("home-page");
    expect(document.querySelector("main img, header img, main script")).toBeNull();
    expect(document.querySelector(".qv-problem-detail")!.textContent).toBe(html);
    expect(screen.getByTestId("home-welcome").textContent).toContain(html);
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it("a required password change leads to its screen", async () => {
    const bridge = standardBackend().on("auth_session", () => ({
      ...signedIn,
      state: "password_change_required",
      must_change_password: true,
    }));
    window.location.hash = "#/account";
    services = await mount(bridge);
    expect(await screen.findByTestId("change-password-page")).toBeTruthy();
    expect(screen.getByText("Tienes que cambiar tu contraseña para continuar.")).toBeTruthy();
  });

  it("the password change screen shows a field error beside its field", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => ({ ...signedIn, state: "password_change_required", must_change_password: true }))
      .on("auth_change_password", () => {
        throw commandError("COMMON_VALIDATION_FAILED", undefined, {
          fields: [{ field: "current_password", rule: "required", param: "" }],
        });
      });
    window.location.hash = "#/account";
    services = await mount(bridge);
    const page = await screen.findByTestId("change-password-page");
    fireEvent.submit(page.querySelector("form")!);
    await waitFor(() => expect(page.querySelector("[data-field=current_password]")).not.toBeNull());
    expect(page.querySelector("[data-field=new_password]")).toBeNull();
  });

  it("after registering, the register screen shows the verification state, then leads home", async () => {
    const bridge = standardBackend()
      .on("auth_register", () => ({ ...signedIn, email_verified: false }))
      .on("account_verification_status", () => ({ email: "ana@example.com", email_verified: false, required: true }))
      .on("account_overview", () => ({ ...signedIn, email_verified: false, observer_mode: false }));
    window.location.hash = "#/register";
    services = await mount(bridge);
    fireEvent.input(await screen.findByLabelText("Correo electrónico"), { target: { value: "ana@example.com" } });
    fireEvent.input(screen.getByLabelText("Contraseña"), { target: { value: "a long password" } });
    fireEvent.submit(screen.getByTestId("register-page").querySelector("form")!);
    const dialog = await screen.findByRole("dialog", { name: "Cuenta creada" });
    expect(screen.getByTestId("verification-state").getAttribute("data-state")).toBe("pending");
    expect(dialog.textContent).toContain("Confirma tu correo ana@example.com con el enlace que te enviamos.");
    expect(dialog.textContent).toContain("Hasta que lo confirmes");
    await waitFor(() => expect(document.activeElement?.textContent).toBe("Continuar"));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(await screen.findByTestId("home-page")).toBeTruthy();
    expect((await screen.findByTestId("home-overview")).textContent).toContain("Correo sin confirmar");
  });

  it("a signed-in user who opens the register screen is sent home", async () => {
    window.location.hash = "#/register";
    services = await mount(standardBackend().on("auth_session", () => signedIn));
    expect(await screen.findByTestId("home-page")).toBeTruthy();
    expect(window.location.hash).toBe("#/home");
  });

  it("home shows the overview's observer mode, or the overview's error as text", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => signedIn)
      .on("account_overview", () => ({ ...signedIn, observer_mode: true }));
    services = await mount(bridge);
    expect((await screen.findByTestId("home-observer")).textContent).toBe(
      "Modo observador: puedes ver los datos, pero no cambiarlos.",
    );
    cleanup();
    services.router.stop();
    bridge.on("account_overview", () => {
      throw commandError("NETWORK", "common:toast.offline");
    });
    services = await mount(bridge);
    expect((await screen.findByTestId("form-error")).textContent).toBe(
      "Sin conexión. Revisa tu conexión a internet e inténtalo de nuevo.",
    );
  });

  it("the session menu leads to the account and signs out; the navigation opens as a sheet", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => signedIn)
      .on("auth_logout", () => ({ state: "logged_out", reason: null }));
    services = await mount(bridge);
    const trigger = within(screen.getByTestId("session")).getByRole("button");
    fireEvent.keyDown(trigger, { key: "ArrowDown" });
    fireEvent.keyDown(document.activeElement!, { key: "Enter" });
    expect(await screen.findByTestId("account-page")).toBeTruthy();

    fireEvent.click(screen.getByTestId("nav-toggle"));
    const sheet = screen.getByRole("dialog", { name: "Navegación principal" });
    fireEvent.click(within(sheet).getByText("Ajustes"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(await screen.findByTestId("settings-page")).toBeTruthy();

    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole("menuitem", { name: "Cerrar sesión" }));
    await waitFor(() => expect(screen.getByTestId("session").getAttribute("data-state")).toBe("logged_out"));
    expect(bridge.commands()).toContain("auth_logout");
  });

  it("settings show the port error's own text", async () => {
    const bridge = standardBackend()
      .on("settings_get", () => ({ local_api_port: 17920, autostart: false }))
      .on("settings_set_local_api_port", () => {
        throw commandError("LOCAL_PORT_RANGE", "agent:local_api.port.range");
      });
    window.location.hash = "#/settings";
    services = await mount(bridge);
    fireEvent.click(await screen.findByRole("tab", { name: "API local" }));
    const input = (await screen.findByLabelText("Puerto")) as HTMLInputElement;
    expect(input.value).toBe("17920");
    fireEvent.input(input, { target: { value: "80" } });
    fireEvent.submit(input.closest("form")!);
    expect((await screen.findByTestId("form-error")).textContent).toBe("El puerto debe estar entre 1024 y 65535.");
    expect(bridge.calls.filter((call) => call.cmd === "settings_set_local_api_port")).toEqual([
      { cmd: "settings_set_local_api_port", args: { port: 80 } },
    ]);
  });
});

describe("start", () => {
  afterEach(() => {
    cleanup();
    delete window.qvShell;
    delete window.__vexaSplash;
  });

  it("uses the window's qvShell, follows navigate:requested and reports up to 100", async () => {
    const bridge = standardBackend().on("auth_session", () => signedIn);
    window.qvShell = {
      invoke: (cmd, args) => bridge.invoke(cmd, args ?? {}),
      listen: (event, cb) => bridge.listen(event, cb),
    };
    const shown: number[] = [];
    window.__vexaSplash = (pct) => shown.push(pct);
    document.body.innerHTML = `<div id="app"></div>`;
    window.location.hash = "";
    await start();
    await waitFor(() => expect(shown.at(-1)).toBe(100));
    expect(shown).toEqual([70, 85, 100]);
    expect(await screen.findByTestId("home-page")).toBeTruthy();
    bridge.emit("navigate:requested", { target: "cuenta" });
    expect(await screen.findByTestId("account-page")).toBeTruthy();
    bridge.emit("navigate:requested", { target: "inicio" });
    expect(await screen.findByTestId("home-page")).toBeTruthy();
    expect(bridge.commands()).toEqual(
      expect.arrayContaining([
        "auth_session",
        "preferences_get",
        "connectivity_status",
        "problems_list",
        "state_status",
        "deeplink_take_pending",
      ]),
    );
  });

  // What WebKitGTK reports under LANG=C.UTF-8 ("C") and LANG=en_US.UTF-8 ("en-US").
  it.each([
    ["C", "en", "Home"],
    ["en-US", "en", "Home"],
    ["fr-CA", "fr", "Accueil"],
    ["", null, "Inicio"],
  ])("signed out on a new device, browser language %j opens in %s", async (browser, adopted, home) => {
    const bridge = standardBackend().on("preferences_get", () => ({
      language: "es",
      theme: "dark",
      device_language: null,
    }));
    window.qvShell = {
      invoke: (cmd, args) => bridge.invoke(cmd, args ?? {}),
      listen: (event, cb) => bridge.listen(event, cb),
    };
    vi.spyOn(navigator, "language", "get").mockReturnValue(browser);
    document.body.innerHTML = `<div id="app"></div>`;
    window.location.hash = "";
    try {
      await start();
      const set = bridge.calls.filter((call) => call.cmd === "preferences_set_language");
      expect(set).toEqual(adopted === null ? [] : [{ cmd: "preferences_set_language", args: { language: adopted } }]);
      await waitFor(() => expect(navLabels()[0]).toBe(home));
      await waitFor(() => expect(document.documentElement.lang).toBe(adopted ?? "es"));
    } finally {
      vi.restoreAllMocks();
    }
  });

  it("opens the screen of the deep link that was pending at start", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => signedIn)
      .on("deeplink_take_pending", () => "cuenta");
    window.qvShell = {
      invoke: (cmd, args) => bridge.invoke(cmd, args ?? {}),
      listen: (event, cb) => bridge.listen(event, cb),
    };
    document.body.innerHTML = `<div id="app"></div>`;
    window.location.hash = "";
    await start();
    expect(await screen.findByTestId("account-page")).toBeTruthy();
    expect(window.location.hash).toBe("#/account");
    expect(bridge.commands().filter((cmd) => cmd === "deeplink_take_pending")).toHaveLength(1);
  });
});
