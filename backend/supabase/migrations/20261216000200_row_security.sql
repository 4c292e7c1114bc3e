-- Row security and privileges. Each user reaches only their own rows; what friends and the
-- boards see goes through the procedures, which apply the owners' privacy choices.
-- Hosted projects grant everything in public to the API roles by default, so each table
-- starts from nothing and gets back exactly what the application needs.

do $$
declare
  t text;
begin
  foreach t in array array[
    'profiles', 'app_settings', 'devices', 'device_stats', 'device_daily', 'device_profile_names',
    'user_periods',
    'name_requests', 'friendships', 'remote_api_keys', 'remote_state', 'remote_commands',
    'remote_usage'
  ] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on table public.%I from anon, authenticated', t);
    execute format('grant all on table public.%I to service_role', t);
  end loop;
end
$$;
revoke all on sequence public.profiles_anon_number_seq from anon, authenticated;

-- profiles: the row is made by the application with only its id; names, numbers and codes
-- are the backend's; the owner changes the five privacy choices.
grant select on public.profiles to authenticated;
grant insert (id) on public.profiles to authenticated;
grant update (show_on_global, publish_profiles, show_device_names, show_profile_names,
  sync_app_settings) on public.profiles to authenticated;
create policy profiles_own_select on public.profiles for select to authenticated
  using (id = (select auth.uid()));
create policy profiles_own_insert on public.profiles for insert to authenticated
  with check (id = (select auth.uid()));
create policy profiles_own_update on public.profiles for update to authenticated
  using (id = (select auth.uid())) with check (id = (select auth.uid()));

grant select, insert, update, delete on public.app_settings to authenticated;
create policy app_settings_own on public.app_settings for all to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

-- devices: created only by match_device; the owner renames, uploads the share code, removes.
grant select, delete on public.devices to authenticated;
grant update (nickname, share_code, profiles_updated_at) on public.devices to authenticated;
create policy devices_own on public.devices for all to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

grant select, insert, delete on public.device_stats to authenticated;
grant update (total_cycles, most_in_day, charge_cycles, total_seconds, fav_temp, fav_profile,
  fav_hold) on public.device_stats to authenticated;
create policy device_stats_own on public.device_stats for all to authenticated
  using (exists (select 1 from public.devices d
                 where d.id = device_id and d.user_id = (select auth.uid())))
  with check (exists (select 1 from public.devices d
                      where d.id = device_id and d.user_id = (select auth.uid())));

grant select on public.device_daily to authenticated;
create policy device_daily_own on public.device_daily for select to authenticated
  using (user_id = (select auth.uid()));

-- user_periods is read only through get_leaderboard.

grant select on public.device_profile_names to authenticated;
create policy device_profile_names_own on public.device_profile_names for select to authenticated
  using (exists (select 1 from public.devices d
                 where d.id = device_id and d.user_id = (select auth.uid())));

-- name_requests: the owner may only (re)submit a pending request; reviews are the operator's.
grant select on public.name_requests to authenticated;
grant insert (user_id, requested_name, status) on public.name_requests to authenticated;
grant update (requested_name, status) on public.name_requests to authenticated;
create policy name_requests_own_select on public.name_requests for select to authenticated
  using (user_id = (select auth.uid()));
create policy name_requests_own_insert on public.name_requests for insert to authenticated
  with check (user_id = (select auth.uid()) and status = 'pending');
create policy name_requests_own_update on public.name_requests for update to authenticated
  using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid()) and status = 'pending');

grant select on public.friendships to authenticated;
create policy friendships_member on public.friendships for select to authenticated
  using ((select auth.uid()) in (requester, addressee));

-- The key's hash is written by remote_create_key and never read back.
grant select (id, user_id, name, key_hint, scope, created_at, last_used_at, revoked_at)
  on public.remote_api_keys to authenticated;
create policy remote_api_keys_own on public.remote_api_keys for select to authenticated
  using (user_id = (select auth.uid()));

grant select on public.remote_state to authenticated;
create policy remote_state_own on public.remote_state for select to authenticated
  using (user_id = (select auth.uid()));

grant select on public.remote_commands to authenticated;
create policy remote_commands_own on public.remote_commands for select to authenticated
  using (user_id = (select auth.uid()));

grant select on public.remote_usage to authenticated;
create policy remote_usage_own on public.remote_usage for select to authenticated
  using (user_id = (select auth.uid()));
