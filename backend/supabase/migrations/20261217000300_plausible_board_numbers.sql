-- Numbers that the boards can trust. A user still uploads a rig's own totals through REST, and
-- the rig's list and a friend's view show them; the boards count only what a rig can do:
--   * totals never go down outside repair_device_stats, and stats stay with their rig;
--   * a gain counts at most the wall time since the previous upload: heating seconds no more
--     than the seconds passed, sessions no more than one per shortest session; unused time
--     carries over for at most rig_budget_carry_seconds(), so that a session's two stats reports
--     uploaded a moment apart both count;
--   * a first snapshot, which a second-hand rig brings with its earlier life, is refused beyond
--     what a rig can record (its counters are 16 bits; a session lasts at most 90 s of hold plus
--     heat-up, taken as 180 s);
--   * a repair counts nothing: the boards keep what they counted, never more than the new totals;
--   * at most max_rigs_per_account() rigs per account.
-- counted_cycles and counted_seconds are a rig's lifetime numbers on the boards; the two
-- *_budget_from instants say from when wall time is still unspent. The service role (operators)
-- writes stats as given.

create function public.rig_max_sessions() returns integer
language sql immutable set search_path = '' as $$ select 65535 $$;
create function public.rig_max_heating_seconds() returns integer
language sql immutable set search_path = '' as $$ select 65535 * 180 $$;
create function public.rig_min_session_seconds() returns integer
language sql immutable set search_path = '' as $$ select 10 $$;
create function public.rig_budget_carry_seconds() returns integer
language sql immutable set search_path = '' as $$ select 600 $$;
create function public.max_rigs_per_account() returns integer
language sql immutable set search_path = '' as $$ select 20 $$;

alter table public.device_stats
  add column counted_cycles bigint not null default 0,
  add column counted_seconds bigint not null default 0,
  add column cycles_budget_from timestamptz not null default now(),
  add column seconds_budget_from timestamptz not null default now();
-- What the boards hold now is what the stored totals say.
alter table public.device_stats disable trigger user;
update public.device_stats set counted_cycles = total_cycles, counted_seconds = total_seconds;
alter table public.device_stats enable trigger user;

-- Users write the rig's own numbers only; the counted ones are the database's.
revoke insert on public.device_stats from authenticated;
grant insert (device_id, total_cycles, most_in_day, charge_cycles, total_seconds, fav_temp, fav_profile,
  fav_hold) on public.device_stats to authenticated;

create function public.rig_stats_plausible(p_cycles integer, p_most_in_day integer, p_charge_cycles integer,
  p_seconds integer) returns void
language plpgsql immutable
set search_path = ''
as $$
begin
  if p_cycles > public.rig_max_sessions() or p_most_in_day > public.rig_max_sessions()
     or p_charge_cycles > public.rig_max_sessions() or p_seconds > public.rig_max_heating_seconds() then
    raise exception 'Those stats are more than a rig can record (at most % sessions and % seconds of heating), so they weren''t saved.',
      public.rig_max_sessions(), public.rig_max_heating_seconds() using errcode = 'P0001';
  end if;
end
$$;

-- Before each write: the time stamp, and what the write may add to the counted numbers.
create function public.device_stats_guard() returns trigger
language plpgsql
set search_path = ''
as $$
declare
  at timestamptz := now();
  carry interval := make_interval(secs => public.rig_budget_carry_seconds());
  per_session integer := public.rig_min_session_seconds();
  gained bigint;
begin
  new.updated_at := at;
  if coalesce(auth.role(), '') <> 'authenticated' then
    return new;
  end if;
  if tg_op = 'INSERT' then
    new.counted_cycles := new.total_cycles;
    new.counted_seconds := new.total_seconds;
    new.cycles_budget_from := at;
    new.seconds_budget_from := at;
    return new;
  end if;
  if new.device_id <> old.device_id then
    raise exception 'A rig''s stats stay with that rig.' using errcode = 'P0001';
  end if;
  if coalesce(current_setting('vorpin.repairing', true), '') = 'on' then
    new.counted_cycles := least(old.counted_cycles, new.total_cycles);
    new.counted_seconds := least(old.counted_seconds, new.total_seconds);
    new.cycles_budget_from := at;
    new.seconds_budget_from := at;
    return new;
  end if;
  if new.total_cycles < old.total_cycles or new.total_seconds < old.total_seconds then
    raise exception 'The rig reports fewer sessions or less heating time than before. If it was reset, use Fix stats.'
      using errcode = 'P0001';
  end if;
  gained := least(new.total_seconds - old.total_seconds, floor(extract(epoch from at - old.seconds_budget_from)));
  new.counted_seconds := old.counted_seconds + gained;
  new.seconds_budget_from := greatest(old.seconds_budget_from + make_interval(secs => gained), at - carry);
  gained := least(new.total_cycles - old.total_cycles, floor(extract(epoch from at - old.cycles_budget_from) / per_session));
  new.counted_cycles := old.counted_cycles + gained;
  new.cycles_budget_from := greatest(old.cycles_budget_from + make_interval(secs => gained * per_session), at - carry);
  return new;
end
$$;
drop trigger device_stats_touch on public.device_stats;
drop function public.device_stats_touch();
create trigger device_stats_guard before insert or update on public.device_stats
  for each row execute function public.device_stats_guard();

-- After each write: the counted gain goes to today's history and the period totals, the change
-- of the counted lifetime to the "life" row. A first snapshot only starts the count (and must be
-- plausible); a repair adds nothing and may lower the lifetime numbers.
create or replace function public.device_stats_record_day() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  owner uuid;
  today date := public.utc_today();
  gained_cycles bigint := 0;
  gained_seconds bigint := 0;
begin
  if tg_op = 'INSERT' then
    perform public.rig_stats_plausible(new.total_cycles, new.most_in_day, new.charge_cycles, new.total_seconds);
  elsif coalesce(current_setting('vorpin.repairing', true), '') <> 'on' then
    gained_cycles := greatest(new.counted_cycles - old.counted_cycles, 0);
    gained_seconds := greatest(new.counted_seconds - old.counted_seconds, 0);
  end if;
  select d.user_id into owner from public.devices d where d.id = new.device_id;
  insert into public.device_daily as h (device_id, day, user_id, cycles, seconds)
  values (new.device_id, today, owner, gained_cycles, gained_seconds)
  on conflict (device_id, day) do update
    set cycles = h.cycles + excluded.cycles, seconds = h.seconds + excluded.seconds;
  insert into public.device_periods as g (device_id, period, starts, cycles, seconds)
  select new.device_id, p.period, public.period_start(p.period, today), gained_cycles, gained_seconds
  from (values ('week'), ('month')) as p(period)
  on conflict (device_id, period, starts) do update
    set cycles = g.cycles + excluded.cycles, seconds = g.seconds + excluded.seconds;
  insert into public.user_periods as u (user_id, period, starts, cycles, seconds)
  select owner, p.period, public.period_start(p.period, today), p.cycles, p.seconds
  from (values
    ('week', gained_cycles, gained_seconds),
    ('month', gained_cycles, gained_seconds),
    ('life', new.counted_cycles - case when tg_op = 'UPDATE' then old.counted_cycles else 0 end,
             new.counted_seconds - case when tg_op = 'UPDATE' then old.counted_seconds else 0 end)
  ) as p(period, cycles, seconds)
  on conflict (user_id, period, starts) do update
    set cycles = u.cycles + excluded.cycles, seconds = u.seconds + excluded.seconds;
  return null;
end
$$;

-- A stats row that goes takes its counted lifetime off its owner's, whether deleted on its own or
-- with its rig (devices_forget_numbers deletes it first, while the rig still names the owner).
-- The next snapshot of that rig is a first snapshot again.
create function public.device_stats_forget() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  update public.user_periods u set cycles = u.cycles - old.counted_cycles, seconds = u.seconds - old.counted_seconds
  from public.devices d
  where d.id = old.device_id and u.user_id = d.user_id and u.period = 'life'
    and u.starts = public.period_start('life', public.utc_today());
  return null;
end
$$;
create trigger device_stats_forget after delete on public.device_stats
  for each row execute function public.device_stats_forget();

create or replace function public.devices_forget_numbers() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  today date := public.utc_today();
begin
  update public.user_periods u set cycles = u.cycles - h.cycles, seconds = u.seconds - h.seconds
  from public.device_periods h
  where h.device_id = old.id and h.starts = public.period_start(h.period, today)
    and u.user_id = old.user_id and u.period = h.period and u.starts = h.starts;
  delete from public.device_stats s where s.device_id = old.id;
  return old;
end
$$;

create or replace function public.repair_device_stats(
  p_device_id uuid, p_total_cycles integer, p_most_in_day integer, p_charge_cycles integer,
  p_total_seconds integer, p_fav_temp integer, p_fav_profile integer, p_fav_hold integer
) returns void
language plpgsql
set search_path = ''
as $$
begin
  perform public.require_own_device(p_device_id);
  perform public.rig_stats_plausible(p_total_cycles, p_most_in_day, p_charge_cycles, p_total_seconds);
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

-- The account's own device for the keys, made when missing and the account has room for it.
-- New rigs of one account are made one at a time (profile row lock), so the limit holds under
-- concurrent calls.
create or replace function public.match_device(p_serial_key text, p_name_key text, p_type text) returns uuid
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
  update public.devices d set name_key = coalesce(nullif(p_name_key, ''), d.name_key)
  where d.user_id = me and d.device_type = p_type and d.serial_key = p_serial_key
  returning d.id into found;
  if found is not null then
    return found;
  end if;
  perform 1 from public.profiles p where p.id = me for no key update;
  if (select count(*) from public.devices d where d.user_id = me) >= public.max_rigs_per_account() then
    raise exception 'Your profile already has % rigs, the most it can hold. Remove one to add this one.',
      public.max_rigs_per_account() using errcode = 'P0001';
  end if;
  insert into public.devices as d (user_id, device_type, serial_key, name_key)
  values (me, p_type, p_serial_key, nullif(p_name_key, ''))
  on conflict (user_id, device_type, serial_key)
    do update set name_key = coalesce(excluded.name_key, d.name_key)
  returning d.id into found;
  return found;
end
$$;

create or replace function public.get_leaderboard(p_window text, p_scope text, p_limit integer)
returns table (user_id uuid, name text, cycles bigint, seconds bigint, is_me boolean,
  device_types text[], devices jsonb, freshness text)
language plpgsql stable security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
  per text;
  period_starts date;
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
  period_starts := public.period_start(per, public.utc_today());

  if p_scope = 'friends' then
    circle := array(
      select me
      union all select f.addressee from public.friendships f where f.requester = me and f.status = 'accepted'
      union all select f.requester from public.friendships f where f.addressee = me and f.status = 'accepted');
    select array_agg(r.user_id order by r.cycles desc, r.seconds desc, r.user_id) into ids from (
      select b.user_id, b.cycles, b.seconds from public.board_scores(per, period_starts) b
      where b.user_id = any(circle) and (b.cycles > 0 or b.seconds > 0 or b.user_id = me)
      order by b.cycles desc, b.seconds desc, b.user_id limit top) r;
  else
    select array_agg(r.user_id order by r.cycles desc, r.seconds desc, r.user_id) into ids from (
      select b.user_id, b.cycles, b.seconds from public.board_scores(per, period_starts) b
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
        'cycles', case when per = 'life' then s.counted_cycles else coalesce(g.cycles, 0) end,
        'seconds', case when per = 'life' then s.counted_seconds else coalesce(g.seconds, 0) end)
        order by d.created_at) as list,
      max(greatest(s.updated_at, d.profiles_updated_at)) as synced
    from public.devices d
    join public.device_stats s on s.device_id = d.id
    left join public.device_periods g on g.device_id = d.id and g.period = per and g.starts = period_starts
    where d.user_id = any(ids)
    group by d.user_id
  )
  select x.uid, public.display_name_of(p), b.cycles, b.seconds, x.uid = me, rigs.types, rigs.list,
    case when rigs.synced >= now() - interval '7 days' then 'fresh'
         when rigs.synced >= now() - interval '30 days' then 'aging'
         else 'stale' end
  from unnest(ids) with ordinality as x(uid, pos)
  join public.profiles p on p.id = x.uid
  join public.board_scores(per, period_starts) b on b.user_id = x.uid
  left join rigs on rigs.user_id = x.uid
  order by x.pos;
end
$$;

-- The check is also called by repair_device_stats, which runs as the caller.
revoke execute on function public.rig_stats_plausible(integer, integer, integer, integer) from public, anon;
grant execute on function public.rig_stats_plausible(integer, integer, integer, integer) to authenticated, service_role;
revoke execute on function public.device_stats_guard(), public.device_stats_forget() from public, anon, authenticated;
grant execute on function public.device_stats_guard(), public.device_stats_forget() to service_role;
