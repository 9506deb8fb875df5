// ui/src/app/pages.ts - the screen of each route that has one. Navigation shows the screens of
// the fifteen keys that are present here, in the catalogue's order.
import type { FunctionComponent } from "preact";
import { AccountPage } from "../account/page";
import { CapturePage } from "../capture/page";
import { ChangePasswordPage } from "../change_password/page";
import { ControlsFieldList } from "../controls/_components/field_list";
import { DiagnosticsPage } from "../diagnostics/page";
import { ForgotPasswordPage } from "../forgot_password/page";
import { GamesPage } from "../games/page";
import { GameSessionsPage } from "../games/sessions_page";
import { HistoryPage } from "../history/page";
import { HomePage } from "../home/page";
import { LiveProfilesPage } from "../live_profiles/page";
import { LoginPage } from "../login/page";
import { MetricsPage } from "../metrics/page";
import { OverlaysPage } from "../overlays/page";
import { RegisterPage } from "../register/page";
import { RobloxPage } from "../roblox/page";
import { RulesPage } from "../rules/page";
import { kScreenKeys, type Route, type ScreenKey } from "../shared/routes";
import { SettingsPage } from "../settings/page";
import { SyncPage } from "../sync/page";
import { UpdatesPage } from "../updates/page";
import { VoicePage } from "../voice/page";

export const kPages: Partial<Record<Route, FunctionComponent>> = {
  home: HomePage,
  live: CapturePage,
  games: GamesPage,
  game_sessions: GameSessionsPage,
  roblox: RobloxPage,
  sync: SyncPage,
  settings: SettingsPage,
  diagnostics: DiagnosticsPage,
  updates: UpdatesPage,
  metrics: MetricsPage,
  history: HistoryPage,
  account: AccountPage,
  live_profiles: LiveProfilesPage,
  overlays: OverlaysPage,
  voice: VoicePage,
  login: LoginPage,
  register: RegisterPage,
  forgot_password: ForgotPasswordPage,
  change_password: ChangePasswordPage,
  rules: RulesPage,
  controls: ControlsFieldList,
};

export const kNavScreens: ScreenKey[] = kScreenKeys.filter((key) => kPages[key] !== undefined);
