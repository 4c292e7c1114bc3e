-- Friend codes can't be guessed at speed: at most friend_code_miss_limit() codes that match
-- nobody per user and hour; past that every request is refused until the hour has passed (a
-- success would otherwise tell a valid code apart). Requests that find someone don't count.
-- Asking each other at the same moment makes friends, as asking back does.
-- Errors a user causes are P0001 (HTTP 400), as the REST layer answers other P0 codes with 500.

create function public.friend_code_miss_limit() returns integer
language sql immutable set search_path = '' as $$ select 20 $$;

create table public.friend_code_misses (
  user_id uuid not null references public.profiles (id) on delete cascade,
  missed_at timestamptz not null default now()
);
create index friend_code_misses_user_idx on public.friend_code_misses (user_id, missed_at);
alter table public.friend_code_misses enable row level security;
revoke all on table public.friend_code_misses from anon, authenticated;
grant all on table public.friend_code_misses to service_role;

-- The answer is the rows as JSON. A code that matches nobody is answered as an error through
-- response.status rather than raised, so that the transaction, and with it the miss, commits.
drop function public.request_friend(text);
create function public.request_friend(p_code text) returns jsonb
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
  other public.profiles;
  existing public.friendships;
begin
  -- One lookup at a time per user, so that concurrent guesses are counted exactly. The lock lets
  -- friendships that name this profile be made meanwhile (their key checks), so that two people
  -- asking each other don't wait on each other.
  perform 1 from public.profiles p where p.id = me for no key update;
  if (select count(*) from public.friend_code_misses m
      where m.user_id = me and m.missed_at > now() - interval '1 hour') >= public.friend_code_miss_limit() then
    raise exception 'Too many codes that matched nobody. Try again in an hour.' using errcode = 'P0001';
  end if;
  select * into other from public.profiles p where p.friend_code = upper(btrim(coalesce(p_code, '')));
  if other.id is null then
    delete from public.friend_code_misses m where m.user_id = me and m.missed_at <= now() - interval '1 hour';
    insert into public.friend_code_misses (user_id) values (me);
    perform set_config('response.status', '400', true);
    return jsonb_build_object('code', 'P0001', 'details', null, 'hint', null,
      'message', 'Nobody has that code. Check it and try again.');
  end if;
  if other.id = me then
    raise exception 'That''s your own code.' using errcode = '22023';
  end if;
  loop
    select * into existing from public.friendships f
    where least(f.requester, f.addressee) = least(me, other.id)
      and greatest(f.requester, f.addressee) = greatest(me, other.id)
    for update;
    if existing.requester is null then
      insert into public.friendships (requester, addressee) values (me, other.id) on conflict do nothing;
      -- Nothing inserted: the other's request to me committed meanwhile; look again.
      continue when not found;
    elsif existing.status = 'pending' and existing.addressee = me then
      update public.friendships f set status = 'accepted', accepted_at = now()
      where f.requester = other.id and f.addressee = me;
    end if;
    exit;
  end loop;
  return (
    select coalesce(jsonb_agg(jsonb_build_object('other_id', other.id, 'name', public.display_name_of(other),
      'status', f.status)), '[]'::jsonb)
    from public.friendships f
    where least(f.requester, f.addressee) = least(me, other.id)
      and greatest(f.requester, f.addressee) = greatest(me, other.id));
end
$$;
revoke execute on function public.request_friend(text) from public, anon;
grant execute on function public.request_friend(text) to authenticated, service_role;

create or replace function public.require_own_device(p_device uuid) returns void
language plpgsql stable
set search_path = ''
as $$
begin
  if not exists (select 1 from public.devices d where d.id = p_device and d.user_id = public.require_user()) then
    raise exception 'That rig isn''t on your profile.' using errcode = 'P0001';
  end if;
end
$$;

create or replace function public.accept_friend(p_requester uuid) returns void
language plpgsql security definer
set search_path = ''
as $$
declare
  me uuid := public.require_user();
begin
  update public.friendships f set status = 'accepted', accepted_at = now()
  where f.requester = p_requester and f.addressee = me and f.status = 'pending';
  if not found and not public.are_friends(me, p_requester) then
    raise exception 'That request is gone.' using errcode = 'P0001';
  end if;
end
$$;

create or replace function public.review_name_request(p_user uuid, p_approve boolean, p_reason text default null)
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
    raise exception 'No pending name request for that user.' using errcode = 'P0001';
  end if;
  if p_approve then
    update public.profiles p set display_name = requested where p.id = p_user;
  end if;
end
$$;
