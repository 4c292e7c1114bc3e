-- The cloud remote's queue. Commands wait at most remote_claim_window() for the application
-- to claim them, then count as missed ("expired") and are never run late; every command is
-- deleted 15 minutes after it was made. Each key's calls are counted per UTC day.

create function public.remote_daily_limit() returns integer
language sql immutable
set search_path = ''
as $$ select 500 $$;

create function public.remote_claim_window() returns interval
language sql immutable
set search_path = ''
as $$ select interval '10 seconds' $$;

-- Marks unclaimed commands as missed and drops old ones; for one user, or for everyone when
-- run with the service key (a scheduled job may call it; the procedures below call it too).
create function public.remote_housekeeping(p_user uuid default null) returns void
language sql security definer
set search_path = ''
as $$
  update public.remote_commands c set status = 'expired', finished_at = now()
  where c.status = 'pending' and c.created_at < now() - public.remote_claim_window()
    and (p_user is null or c.user_id = p_user);
  delete from public.remote_commands c
  where c.created_at < now() - interval '15 minutes' and (p_user is null or c.user_id = p_user);
$$;

create function public.remote_create_key(p_name text, p_scope text, p_hash text, p_hint text)
returns uuid
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
  made uuid;
begin
  -- One key made at a time per user, so the limit holds under concurrent calls.
  perform 1 from public.profiles p where p.id = me for update;
  if (select count(*) from public.remote_api_keys k
      where k.user_id = me and k.revoked_at is null) >= 10 then
    raise exception 'That''s the limit of 10. Delete one to make another.' using errcode = 'P0001';
  end if;
  insert into public.remote_api_keys (user_id, name, key_hash, key_hint, scope)
  values (me, btrim(p_name), p_hash, p_hint, p_scope)
  returning id into made;
  return made;
end
$$;

-- Revoking is the application's "Delete": the key stops working, and the commands it sent
-- no longer carry its name.
create function public.remote_revoke_key(p_id uuid) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
begin
  update public.remote_api_keys k set revoked_at = now()
  where k.id = p_id and k.user_id = me and k.revoked_at is null;
  update public.remote_commands c set key_name = null where c.key_id = p_id and c.user_id = me;
end
$$;

create function public.remote_publish_state(p_enabled boolean, p_state jsonb) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
  snapshot jsonb := coalesce(p_state, '{}'::jsonb);
begin
  if jsonb_typeof(snapshot) <> 'object' or octet_length(snapshot::text) > 65536 then
    raise exception 'The state must be a JSON object of at most 64 KiB.' using errcode = '22023';
  end if;
  insert into public.remote_state as s (user_id, enabled, state, updated_at)
  values (me, coalesce(p_enabled, false), snapshot, now())
  on conflict (user_id) do update
    set enabled = excluded.enabled, state = excluded.state, updated_at = excluded.updated_at;
  perform public.remote_housekeeping(me);
end
$$;

create function public.my_channel() returns text
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
  token text;
begin
  insert into public.remote_state (user_id) values (me) on conflict (user_id) do nothing;
  select s.channel_token into token from public.remote_state s where s.user_id = me;
  return token;
end
$$;

-- Hands a pending command to exactly one claimer: concurrent claims of the same row queue on
-- its lock, and all but the first find it no longer pending.
create function public.remote_claim(p_id uuid) returns setof public.remote_commands
language sql security definer
set search_path = ''
as $$
  update public.remote_commands c set status = 'running', claimed_at = now()
  where c.id = p_id and c.user_id = auth.uid() and c.status = 'pending'
    and c.created_at >= now() - public.remote_claim_window()
  returning c.*
$$;

create function public.remote_finish(p_id uuid, p_ok boolean, p_result jsonb, p_error text)
returns void
language sql security definer
set search_path = ''
as $$
  update public.remote_commands c
  set status = case when p_ok then 'done' else 'failed' end,
      result = case when p_ok then p_result end,
      error = case when p_ok then null else left(coalesce(p_error, 'Failed.'), 500) end,
      finished_at = now()
  where c.id = p_id and c.user_id = auth.uid() and c.status = 'running'
$$;

create function public.rig_api_refusal(p_status integer, p_error text) returns jsonb
language sql immutable
as $$ select jsonb_build_object('status', p_status, 'body', jsonb_build_object('error', p_error)) $$;

-- The rig-api function's side, callable with the service key only. One call: the key is
-- checked, the call counted against the day's cap (the row lock makes the count exact under
-- concurrency), and either the last published state is answered or the command queued.
-- Answers {status, body} for the function to send, or {status: 202, id} for a queued command.
create function public.rig_api_call(p_key_hash text, p_action text, p_args jsonb)
returns jsonb
language plpgsql security definer
set search_path = ''
as $$
declare
  k public.remote_api_keys;
  counted integer;
  st public.remote_state;
  queued uuid;
begin
  select * into k from public.remote_api_keys where key_hash = lower(coalesce(p_key_hash, ''));
  if k.id is null or k.revoked_at is not null then
    return public.rig_api_refusal(401, 'That API key isn''t valid. Make a new one in the app.');
  end if;

  insert into public.remote_usage as u (user_id, day, calls) values (k.user_id, public.utc_today(), 1)
  on conflict (user_id, day) do update set calls = u.calls + 1
    where u.calls < public.remote_daily_limit()
  returning u.calls into counted;
  if counted is null then
    return public.rig_api_refusal(429, 'Daily limit of 500 calls reached. It resets at midnight UTC.');
  end if;
  update public.remote_api_keys set last_used_at = now() where id = k.id;
  perform public.remote_housekeeping(k.user_id);

  select * into st from public.remote_state where user_id = k.user_id;
  if st.user_id is null or not st.enabled then
    return public.rig_api_refusal(403, 'Remote control is turned off in the app.');
  end if;

  if p_action is null then
    return jsonb_build_object('status', 200, 'body', jsonb_build_object(
      'online', st.updated_at > now() - interval '1 minute', 'state', st.state,
      'updated_at', st.updated_at, 'calls_today', counted));
  end if;

  if k.scope = 'read' then
    return public.rig_api_refusal(403, 'This key is read only. It can''t send commands.');
  end if;
  if p_action = 'start' and k.scope <> 'fire' then
    return public.rig_api_refusal(403, 'Only a Settings + Fire key can start a session.');
  end if;
  if p_action !~ '^[a-z][a-z0-9_]{0,39}$' then
    return public.rig_api_refusal(400, 'action must be a command name like "set_temperature".');
  end if;
  if p_args is not null and jsonb_typeof(p_args) not in ('object', 'null') then
    return public.rig_api_refusal(400, 'args must be a JSON object.');
  end if;
  insert into public.remote_commands (user_id, key_id, key_name, action, args)
  values (k.user_id, k.id, k.name, p_action, case when jsonb_typeof(p_args) = 'object' then p_args end)
  returning id into queued;
  return jsonb_build_object('status', 202, 'id', queued);
end
$$;

-- The outcome of a queued command; with p_give_up a command nobody claimed is marked missed.
create function public.rig_api_outcome(p_id uuid, p_give_up boolean) returns jsonb
language plpgsql security definer
set search_path = ''
as $$
declare
  c public.remote_commands;
begin
  if p_give_up then
    update public.remote_commands set status = 'expired', finished_at = now()
    where id = p_id and status = 'pending';
  end if;
  select * into c from public.remote_commands where id = p_id;
  return jsonb_build_object('id', c.id, 'status', c.status, 'result', c.result, 'error', c.error);
end
$$;

do $$
declare
  f text;
begin
  foreach f in array array[
    'public.remote_create_key(text, text, text, text)', 'public.remote_revoke_key(uuid)',
    'public.remote_publish_state(boolean, jsonb)', 'public.my_channel()',
    'public.remote_claim(uuid)', 'public.remote_finish(uuid, boolean, jsonb, text)'
  ] loop
    execute format('revoke execute on function %s from public, anon', f);
    execute format('grant execute on function %s to authenticated, service_role', f);
  end loop;
  foreach f in array array[
    'public.remote_housekeeping(uuid)', 'public.rig_api_call(text, text, jsonb)',
    'public.rig_api_refusal(integer, text)',
    'public.rig_api_outcome(uuid, boolean)'
  ] loop
    execute format('revoke execute on function %s from public, anon, authenticated', f);
    execute format('grant execute on function %s to service_role', f);
  end loop;
end
$$;
