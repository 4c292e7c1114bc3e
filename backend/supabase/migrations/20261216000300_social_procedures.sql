-- Procedures of the social features. Each takes the user from the session. Those that read or
-- write other people's rows, or rows the user may not write directly, run as definer with an
-- empty search path and check ownership themselves.

-- 8 symbols from the recovery-code alphabet (no 0, 1, I, L, O).
create function public.new_friend_code() returns text
language sql volatile
set search_path = ''
as $$
  select string_agg(substr('23456789ABCDEFGHJKMNPQRSTUVWXYZ', 1 + get_byte(b, i) % 31, 1), '' order by i)
  from (select uuid_send(gen_random_uuid()) as b) r, generate_series(0, 7) as i
$$;

-- Numbers and codes are the backend's, whatever an insert carried.
create function public.profiles_assign_identity() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  new.anon_number := nextval('public.profiles_anon_number_seq');
  new.display_name := null;
  loop
    new.friend_code := public.new_friend_code();
    exit when not exists (select 1 from public.profiles p where p.friend_code = new.friend_code);
  end loop;
  return new;
end
$$;
create trigger profiles_assign_identity before insert on public.profiles
  for each row execute function public.profiles_assign_identity();

-- A new or resubmitted request starts a fresh review.
create function public.name_requests_reset_review() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.status = 'pending' then
    new.created_at := now();
    new.reviewed_at := null;
    new.reject_reason := null;
  end if;
  return new;
end
$$;
create trigger name_requests_reset_review before insert or update on public.name_requests
  for each row execute function public.name_requests_reset_review();

create function public.utc_today() returns date
language sql stable
as $$ select (now() at time zone 'utc')::date $$;

-- First day of the calendar week (Monday) or month that holds `day`; "life" has one fixed row.
create function public.period_start(period text, day date) returns date
language sql immutable
as $$ select case when period = 'life' then date '2000-01-01' else date_trunc(period, day)::date end $$;

-- Each upload adds what the rig gained since the previous one to today's history row and to
-- the owner's week and month; the lifetime total follows the stored numbers. The first
-- snapshot only starts the count; a repair resets the baseline without a gain. It runs after the
-- write: an upsert that turns into an update fires the insert triggers before it, and only the
-- after triggers tell which of the two happened.
create function public.device_stats_record_day() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  owner uuid;
  today date := public.utc_today();
  gained_cycles integer := 0;
  gained_seconds integer := 0;
begin
  if tg_op = 'UPDATE' and coalesce(current_setting('vorpin.repairing', true), '') <> 'on' then
    gained_cycles := greatest(new.total_cycles - old.total_cycles, 0);
    gained_seconds := greatest(new.total_seconds - old.total_seconds, 0);
  end if;
  select d.user_id into owner from public.devices d where d.id = new.device_id;
  insert into public.device_daily as h (device_id, day, user_id, cycles, seconds)
  values (new.device_id, today, owner, gained_cycles, gained_seconds)
  on conflict (device_id, day) do update
    set cycles = h.cycles + excluded.cycles, seconds = h.seconds + excluded.seconds;
  insert into public.user_periods as u (user_id, period, starts, cycles, seconds)
  select owner, p.period, public.period_start(p.period, today), p.cycles, p.seconds
  from (values
    ('week', gained_cycles, gained_seconds),
    ('month', gained_cycles, gained_seconds),
    ('life', new.total_cycles - case when tg_op = 'UPDATE' then old.total_cycles else 0 end,
             new.total_seconds - case when tg_op = 'UPDATE' then old.total_seconds else 0 end)
  ) as p(period, cycles, seconds)
  on conflict (user_id, period, starts) do update
    set cycles = u.cycles + excluded.cycles, seconds = u.seconds + excluded.seconds;
  return null;
end
$$;
create trigger device_stats_record_day after insert or update on public.device_stats
  for each row execute function public.device_stats_record_day();

create function public.device_stats_touch() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  new.updated_at := now();
  return new;
end
$$;
create trigger device_stats_touch before insert or update on public.device_stats
  for each row execute function public.device_stats_touch();

-- A removed rig takes its numbers off its owner's totals and this week's and month's gains
-- (its stats and history rows go with it by cascade).
create function public.devices_forget_numbers() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  today date := public.utc_today();
begin
  update public.user_periods u set cycles = u.cycles - g.cycles, seconds = u.seconds - g.seconds
  from (
    select p.period, public.period_start(p.period, today) as starts,
      coalesce(sum(h.cycles), 0) as cycles, coalesce(sum(h.seconds), 0) as seconds
    from (values ('week'), ('month')) as p(period)
    left join public.device_daily h on h.device_id = old.id and h.day >= public.period_start(p.period, today)
    group by p.period
    union all
    select 'life', public.period_start('life', today), s.total_cycles, s.total_seconds
    from public.device_stats s where s.device_id = old.id
  ) g
  where u.user_id = old.user_id and u.period = g.period and u.starts = g.starts;
  return old;
end
$$;
create trigger devices_forget_numbers before delete on public.devices
  for each row execute function public.devices_forget_numbers();

create function public.require_user() returns uuid
language plpgsql stable
set search_path = ''
as $$
declare
  me uuid := auth.uid();
begin
  if me is null then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;
  return me;
end
$$;

-- Small helpers are left without their own search path so that they inline into the queries
-- that use them; they name every object by schema.
create function public.display_name_of(p public.profiles) returns text
language sql immutable
as $$ select coalesce(p.display_name, 'Anonymous #' || p.anon_number) $$;

create function public.are_friends(a uuid, b uuid) returns boolean
language sql stable
as $$
  select exists (
    select 1 from public.friendships f
    where least(f.requester, f.addressee) = least(a, b)
      and greatest(f.requester, f.addressee) = greatest(a, b)
      and f.status = 'accepted')
$$;

create function public.require_own_device(p_device uuid) returns void
language plpgsql stable
set search_path = ''
as $$
begin
  if not exists (select 1 from public.devices d where d.id = p_device and d.user_id = public.require_user()) then
    raise exception 'That rig isn''t on your profile.' using errcode = 'P0002';
  end if;
end
$$;

create function public.my_friend_code() returns text
language sql stable
set search_path = ''
as $$ select p.friend_code from public.profiles p where p.id = auth.uid() $$;

-- Removing the Auth user cascades to the profile and everything hanging off it: settings,
-- rigs, their stats, history and names, friendships, name requests and the remote queue.
create function public.delete_my_account() returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
begin
  delete from auth.users u where u.id = me;
end
$$;

create function public.find_device(p_serial_key text, p_name_key text, p_type text) returns uuid
language sql stable
set search_path = ''
as $$
  select d.id from public.devices d
  where d.user_id = auth.uid() and d.device_type = p_type and d.serial_key = p_serial_key
$$;

-- The account's own device for the keys, made when missing. Devices of other accounts with
-- the same keys stay theirs: each account counts the rig from its own first snapshot.
create function public.match_device(p_serial_key text, p_name_key text, p_type text) returns uuid
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
  found uuid;
begin
  if p_serial_key is null or btrim(p_serial_key) = '' then
    raise exception 'This rig hasn''t reported its serial yet.' using errcode = '22023';
  end if;
  insert into public.devices as d (user_id, device_type, serial_key, name_key)
  values (me, p_type, p_serial_key, nullif(p_name_key, ''))
  on conflict (user_id, device_type, serial_key)
    do update set name_key = coalesce(excluded.name_key, d.name_key)
  returning d.id into found;
  return found;
end
$$;

create function public.repair_device_stats(
  p_device_id uuid, p_total_cycles integer, p_most_in_day integer, p_charge_cycles integer,
  p_total_seconds integer, p_fav_temp integer, p_fav_profile integer, p_fav_hold integer
) returns void
language plpgsql
set search_path = ''
as $$
begin
  perform public.require_own_device(p_device_id);
  perform set_config('vorpin.repairing', 'on', true);
  insert into public.device_stats as s (device_id, total_cycles, most_in_day, charge_cycles,
    total_seconds, fav_temp, fav_profile, fav_hold)
  values (p_device_id, p_total_cycles, coalesce(p_most_in_day, 0), coalesce(p_charge_cycles, 0),
    p_total_seconds, p_fav_temp, p_fav_profile, p_fav_hold)
  on conflict (device_id) do update set
    total_cycles = excluded.total_cycles, most_in_day = excluded.most_in_day,
    charge_cycles = excluded.charge_cycles, total_seconds = excluded.total_seconds,
    fav_temp = excluded.fav_temp, fav_profile = excluded.fav_profile, fav_hold = excluded.fav_hold;
  perform set_config('vorpin.repairing', '', true);
end
$$;

-- Stores the name after the same clean-up the application applies (control and
-- bidirectional characters out, white space collapsed, 20 code points); empty clears it.
create function public.set_profile_name(p_device uuid, p_slot integer, p_name text) returns text
language plpgsql security definer
set search_path = ''
as $$
declare
  clean text;
begin
  perform public.require_own_device(p_device);
  if p_slot is null or p_slot not between 1 and 5 then
    raise exception 'A profile slot is 1 to 5.' using errcode = '22023';
  end if;
  clean := regexp_replace(coalesce(p_name, ''), '[\t\n\v\f\r]', ' ', 'g');
  clean := regexp_replace(clean, '[\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]', '', 'g');
  clean := btrim(regexp_replace(clean, '\s+', ' ', 'g'));
  clean := btrim(left(clean, 20));
  if clean = '' then
    delete from public.device_profile_names n where n.device_id = p_device and n.slot = p_slot;
    return null;
  end if;
  insert into public.device_profile_names as n (device_id, slot, name)
  values (p_device, p_slot, clean)
  on conflict (device_id, slot) do update set name = excluded.name;
  return clean;
end
$$;

create function public.list_friends()
returns table (other_id uuid, name text, status text, direction text)
language sql stable security definer
set search_path = ''
as $$
  select p.id, public.display_name_of(p), f.status,
    case when f.status = 'accepted' or f.requester = auth.uid() then 'outgoing' else 'incoming' end
  from public.friendships f
  join public.profiles p
    on p.id = case when f.requester = auth.uid() then f.addressee else f.requester end
  where auth.uid() in (f.requester, f.addressee)
  order by f.created_at
$$;

-- Asking someone who already asked you makes you friends at once.
create function public.request_friend(p_code text)
returns table (other_id uuid, name text, status text)
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
  other public.profiles;
  existing public.friendships;
begin
  select * into other from public.profiles p where p.friend_code = upper(btrim(coalesce(p_code, '')));
  if other.id is null then
    raise exception 'Nobody has that code. Check it and try again.' using errcode = 'P0002';
  end if;
  if other.id = me then
    raise exception 'That''s your own code.' using errcode = '22023';
  end if;
  select * into existing from public.friendships f
  where least(f.requester, f.addressee) = least(me, other.id)
    and greatest(f.requester, f.addressee) = greatest(me, other.id)
  for update;
  if existing.requester is null then
    insert into public.friendships (requester, addressee) values (me, other.id)
    on conflict do nothing;
  elsif existing.status = 'pending' and existing.addressee = me then
    update public.friendships f set status = 'accepted', accepted_at = now()
    where f.requester = other.id and f.addressee = me;
  end if;
  return query
    select other.id, public.display_name_of(other), f.status
    from public.friendships f
    where least(f.requester, f.addressee) = least(me, other.id)
      and greatest(f.requester, f.addressee) = greatest(me, other.id);
end
$$;

create function public.accept_friend(p_requester uuid) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
begin
  update public.friendships f set status = 'accepted', accepted_at = now()
  where f.requester = p_requester and f.addressee = me and f.status = 'pending';
  if not found and not public.are_friends(me, p_requester) then
    raise exception 'That request is gone.' using errcode = 'P0002';
  end if;
end
$$;

create function public.unfriend(p_other uuid) returns void
language sql security definer
set search_path = ''
as $$
  delete from public.friendships f
  where (f.requester = auth.uid() and f.addressee = p_other)
     or (f.requester = p_other and f.addressee = auth.uid())
$$;

-- The rigs that accepted friends publish, with nicknames and profile names only where
-- their owners show them.
create function public.list_friend_devices()
returns table (owner_id uuid, owner_name text, device_id uuid, device_type text, nickname text,
  updated_at timestamptz, total_cycles integer, total_seconds integer, profile_names jsonb,
  share_code text)
language sql stable security definer
set search_path = ''
as $$
  with friends as (
    select case when f.requester = auth.uid() then f.addressee else f.requester end as id
    from public.friendships f
    where f.requester = auth.uid() and f.status = 'accepted'
    union all
    select f.requester from public.friendships f
    where f.addressee = auth.uid() and f.status = 'accepted'
  )
  select p.id, public.display_name_of(p), d.id, d.device_type,
    case when p.show_device_names then d.nickname end,
    d.profiles_updated_at, coalesce(s.total_cycles, 0), coalesce(s.total_seconds, 0),
    case when p.show_profile_names then (
      select jsonb_build_array(
        max(n.name) filter (where n.slot = 1), max(n.name) filter (where n.slot = 2),
        max(n.name) filter (where n.slot = 3), max(n.name) filter (where n.slot = 4),
        max(n.name) filter (where n.slot = 5))
      from public.device_profile_names n where n.device_id = d.id)
    end,
    d.share_code
  from friends fr
  join public.profiles p on p.id = fr.id and p.publish_profiles
  join public.devices d on d.user_id = p.id
  left join public.device_stats s on s.device_id = d.id
  order by p.id, d.created_at
$$;

-- The numbers a board ranks by: lifetime totals or one calendar period's gains.
create function public.board_scores(p_period text, p_starts date)
returns table (user_id uuid, cycles bigint, seconds bigint)
language sql stable
as $$
  select u.user_id, u.cycles, u.seconds from public.user_periods u
  where u.period = p_period and u.starts = p_starts
$$;

-- Ranked by cycles, then time. Global: people who chose to appear, and the caller. Friends:
-- the caller and accepted friends. Lifetime reads the running totals; weekly and monthly the
-- gains of the current calendar week (from Monday) and month, UTC. Only the rows returned get
-- their per-rig details.
create function public.get_leaderboard(p_window text, p_scope text, p_limit integer)
returns table (user_id uuid, name text, cycles bigint, seconds bigint, is_me boolean,
  device_types text[], devices jsonb, freshness text)
language plpgsql stable security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
  per text;
  starts date;
  top integer := least(greatest(coalesce(p_limit, 100), 1), 500);
  circle uuid[];
  ids uuid[];
begin
  per := case p_window when 'lifetime' then 'life' when 'weekly' then 'week' when 'monthly' then 'month' end;
  if per is null then
    raise exception 'Unknown time range %.', p_window using errcode = '22023';
  end if;
  if p_scope is null or p_scope not in ('global', 'friends') then
    raise exception 'Unknown scope %.', p_scope using errcode = '22023';
  end if;
  starts := public.period_start(per, public.utc_today());

  if p_scope = 'friends' then
    circle := array(
      select me
      union all select f.addressee from public.friendships f where f.requester = me and f.status = 'accepted'
      union all select f.requester from public.friendships f where f.addressee = me and f.status = 'accepted');
    select array_agg(r.user_id order by r.cycles desc, r.seconds desc, r.user_id) into ids from (
      select b.user_id, b.cycles, b.seconds from public.board_scores(per, starts) b
      where b.user_id = any(circle) and (b.cycles > 0 or b.seconds > 0 or b.user_id = me)
      order by b.cycles desc, b.seconds desc, b.user_id limit top) r;
  else
    select array_agg(r.user_id order by r.cycles desc, r.seconds desc, r.user_id) into ids from (
      select b.user_id, b.cycles, b.seconds from public.board_scores(per, starts) b
      join public.profiles p on p.id = b.user_id
      where (p.show_on_global or p.id = me) and (b.cycles > 0 or b.seconds > 0 or b.user_id = me)
      order by b.cycles desc, b.seconds desc, b.user_id limit top) r;
  end if;

  -- The rigs of the rows returned, in one pass: types oldest first, each rig's numbers for
  -- this board, and the last sync.
  return query
  with rigs as (
    select d.user_id, array_agg(d.device_type order by d.created_at) as types,
      jsonb_agg(jsonb_build_object('type', d.device_type,
        'cycles', case when per = 'life' then s.total_cycles else coalesce(g.cycles, 0) end,
        'seconds', case when per = 'life' then s.total_seconds else coalesce(g.seconds, 0) end)
        order by d.created_at) as list,
      max(greatest(s.updated_at, d.profiles_updated_at)) as synced
    from public.devices d
    join public.device_stats s on s.device_id = d.id
    left join lateral (
      select sum(h.cycles) as cycles, sum(h.seconds) as seconds from public.device_daily h
      where per <> 'life' and h.device_id = d.id and h.day >= starts
    ) g on true
    where d.user_id = any(ids)
    group by d.user_id
  )
  select x.uid, public.display_name_of(p), b.cycles, b.seconds, x.uid = me, rigs.types, rigs.list,
    case when rigs.synced >= now() - interval '7 days' then 'fresh'
         when rigs.synced >= now() - interval '30 days' then 'aging'
         else 'stale' end
  from unnest(ids) with ordinality as x(uid, pos)
  join public.profiles p on p.id = x.uid
  join public.board_scores(per, starts) b on b.user_id = x.uid
  left join rigs on rigs.user_id = x.uid
  order by x.pos;
end
$$;

-- Operators review requested names with the service key (or in the SQL editor).
create function public.review_name_request(p_user uuid, p_approve boolean, p_reason text default null)
returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  requested text;
begin
  update public.name_requests r
  set status = case when p_approve then 'approved' else 'rejected' end,
      reject_reason = case when p_approve then null else nullif(btrim(p_reason), '') end,
      reviewed_at = now()
  where r.user_id = p_user and r.status = 'pending'
  returning r.requested_name into requested;
  if requested is null then
    raise exception 'No pending name request for that user.' using errcode = 'P0002';
  end if;
  if p_approve then
    update public.profiles p set display_name = requested where p.id = p_user;
  end if;
end
$$;

-- Procedures are callable by signed-in users only; the review only with the service key.
do $$
declare
  f text;
begin
  foreach f in array array[
    'public.my_friend_code()', 'public.delete_my_account()',
    'public.find_device(text, text, text)', 'public.match_device(text, text, text)',
    'public.repair_device_stats(uuid, integer, integer, integer, integer, integer, integer, integer)',
    'public.set_profile_name(uuid, integer, text)', 'public.list_friends()',
    'public.request_friend(text)', 'public.accept_friend(uuid)', 'public.unfriend(uuid)',
    'public.list_friend_devices()', 'public.get_leaderboard(text, text, integer)'
  ] loop
    execute format('revoke execute on function %s from public, anon', f);
    execute format('grant execute on function %s to authenticated, service_role', f);
  end loop;
  foreach f in array array[
    'public.review_name_request(uuid, boolean, text)', 'public.new_friend_code()',
    'public.profiles_assign_identity()', 'public.device_stats_record_day()', 'public.devices_forget_numbers()',
    'public.device_stats_touch()',
    'public.name_requests_reset_review()'
  ] loop
    execute format('revoke execute on function %s from public, anon, authenticated', f);
    execute format('grant execute on function %s to service_role', f);
  end loop;
end
$$;
